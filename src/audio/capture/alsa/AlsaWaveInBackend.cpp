/*
 * Implements the wave-in back end over ALSA. It lists capture devices, either probed (the default
 * PCM plus one capture device per card) or given as a fixed list, reports capabilities by testing
 * twelve standard formats against each PCM, and opens a PCM set up for interleaved reads with a
 * period and buffer near the class constants. Each open handle is a Capture object owned by open_
 * and keyed by its own address. The operations look the handle up and then ask it to park, halt,
 * hand back headers or report counters. Close runs Reset first, so queued headers go back before
 * Closed is sent, and ALSA failures become kAlsaErrorBase plus the positive errno.
 */
#include "audio/capture/alsa/AlsaWaveInBackend.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>
#include <vector>

#include "audio/capture/alsa/AlsaCaptureHandle.h"
#include "audio/chain/MMErrors.h"
#include "platform/ThreadAnnotations.h"

namespace zt {

namespace {

// Display names longer than this are cut by CutName; shorter ones pass unchanged because substr
// clamps the length.
constexpr size_t kMaxNameLength = 31;

WaveInResult AlsaError(int err) {
    // ALSA returns negative errno values, so the sign is dropped: -19 (ENODEV) becomes 0x10013,
    // which ErrorText maps back to snd_strerror(-19).
    return kAlsaErrorBase + WaveInResult(err < 0 ? -err : err);
}

std::string CutName(const std::string& name) {
    return name.substr(0, kMaxNameLength);
}

// The ALSA sample format of a PCM record, or UNKNOWN when there is none.
snd_pcm_format_t PcmFormat(const WAVEFORMATEX& format) {
    // Only plain PCM records with nonzero channels and rate get a format; extensible or compressed
    // tags give UNKNOWN.
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels == 0 || format.nSamplesPerSec == 0)
        return SND_PCM_FORMAT_UNKNOWN;
    // The block alignment must be exactly one frame: 16-bit stereo needs nBlockAlign 4, and 16-bit
    // stereo with nBlockAlign 2 is rejected.
    if (format.wBitsPerSample == 8 && format.nBlockAlign == format.nChannels)
        return SND_PCM_FORMAT_U8;
    if (format.wBitsPerSample == 16 && format.nBlockAlign == 2 * format.nChannels)
        return SND_PCM_FORMAT_S16_LE;
    return SND_PCM_FORMAT_UNKNOWN;
}

// Deleter for HwParamsPtr, so the params block is freed on every early return of GetDevCaps and
// Open.
struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
using HwParamsPtr = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// Opens a PCM for capture without waiting for a busy device.
int OpenCapture(const std::string& name, PcmPtr& pcm) {
    snd_pcm_t* raw = nullptr;
    // SND_PCM_NONBLOCK makes a busy device fail at once instead of waiting, and the PCM then stays
    // non-blocking for the reads.
    int err = snd_pcm_open(&raw, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) return err;
    // The caller's pointer is replaced only on success; on failure it keeps whatever it held.
    pcm.reset(raw);
    return 0;
}

// Restricts `params` to interleaved reads of the format, exactly; an error
// means the device cannot take it.
int RestrictTo(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format,
               unsigned channels, unsigned rate) {
    // Resets params to the device's full space first, so restrictions from an earlier call, such
    // as a previous TestFormat row, do not carry over.
    int err = snd_pcm_hw_params_any(pcm, params);
    if (err < 0) return err;
    if ((err = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, params, format)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, params, channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm, params, rate, 0)) < 0)
        return err;
    return 0;
}

bool TestFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format,
                unsigned channels, unsigned rate) {
    // Only probes the space; nothing is installed on the PCM because snd_pcm_hw_params is never
    // called here.
    return RestrictTo(pcm, params, format, channels, rate) == 0;
}

}  // namespace

// Uses ProbeDevices as the probe, so Rescan lists the real hardware again.
AlsaWaveInBackend::AlsaWaveInBackend() : AlsaWaveInBackend(AlsaDeviceProbe(ProbeDevices)) {}

AlsaWaveInBackend::AlsaWaveInBackend(AlsaDeviceProbe probe) : probe_(std::move(probe)) {
    Rescan();
}

void AlsaWaveInBackend::Rescan() {
    // A fixed list is never replaced, and no list changes while a handle is open, so device ids
    // keep pointing at the same entries.
    if (!probe_ || !open_.empty()) return;
    devices_ = probe_();
    // Names from a probe are cut too, so every entry keeps the 31-character rule.
    for (AlsaPcmDevice& d : devices_) d.displayName = CutName(d.displayName);
}

std::vector<AlsaPcmDevice> AlsaWaveInBackend::ProbeDevices() {
    std::vector<AlsaPcmDevice> devices;
    PcmPtr probe;
    // The default PCM is listed only if it opens now; the reset right after closes it so the probe
    // does not hold the device.
    if (OpenCapture("default", probe) == 0) devices.push_back({"default", "Default", "default"});
    probe.reset();

    int card = -1;
    // snd_card_next starts from -1 and sets card to -1 after the last card, which ends the loop.
    while (snd_card_next(&card) == 0 && card >= 0) {
        std::string hw = "hw:" + std::to_string(card);
        snd_ctl_t* ctl = nullptr;
        // A card whose control interface cannot be opened is skipped without being listed.
        if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0) continue;
        int captureDevice = -1;
        int device = -1;
        snd_pcm_info_t* info;
        snd_pcm_info_alloca(&info);
        // Stops at the first device that answers for capture on subdevice 0, so a card contributes
        // at most one entry.
        while (captureDevice < 0 && snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            snd_pcm_info_set_device(info, unsigned(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            // snd_ctl_pcm_info fails for a device without a capture stream, so playback-only
            // devices are passed over.
            if (snd_ctl_pcm_info(ctl, info) == 0) captureDevice = device;
        }
        // The card's id ("USB", "PCH", "CODEC_1" for the second of two
        // identical cards) is what the kernel keeps for it across reboots;
        // its number is only its place in this boot's order.
        std::string id;
        snd_ctl_card_info_t* cardInfo;
        snd_ctl_card_info_alloca(&cardInfo);
        if (snd_ctl_card_info(ctl, cardInfo) == 0 && snd_ctl_card_info_get_id(cardInfo))
            id = snd_ctl_card_info_get_id(cardInfo);
        snd_ctl_close(ctl);
        // The control is closed first, so a card without a capture device leaves nothing open.
        if (captureDevice < 0) continue;
        char* name = nullptr;
        std::string display = hw;
        // snd_card_get_name hands over a malloc'd string that is freed here; if it fails, the
        // display name stays "hw:N".
        if (snd_card_get_name(card, &name) == 0 && name) {
            display = name;
            free(name);
        }
        const std::string dev = std::to_string(captureDevice);
        // Without a card id the numbered name is used and identity stays empty, so Identity()
        // returns the PCM name. Card 1 with id "USB" and device 0 instead gives
        // "plughw:CARD=USB,DEV=0" and "CARD=USB,DEV=0".
        if (id.empty())
            devices.push_back({"plughw:" + std::to_string(card) + "," + dev, CutName(display)});
        else
            devices.push_back({"plughw:CARD=" + id + ",DEV=" + dev, CutName(display),
                               "CARD=" + id + ",DEV=" + dev});
    }
    return devices;
}

// probe_ stays empty, so Rescan leaves this list as given.
AlsaWaveInBackend::AlsaWaveInBackend(std::vector<AlsaPcmDevice> devices)
    : devices_(std::move(devices)) {
    for (AlsaPcmDevice& d : devices_) d.displayName = CutName(d.displayName);
}

// Each Close removes its entry from open_, so the loop ends, and every handle still open gets its
// headers and a Closed message.
AlsaWaveInBackend::~AlsaWaveInBackend() {
    while (!open_.empty()) Close(open_.begin()->first);
}

uint32_t AlsaWaveInBackend::AlsaVersion() {
    unsigned major = 0, minor = 0, patch = 0;
    // "1.2.8" parses to 0x010208, each part masked to 8 bits; a string with fewer than two numbers
    // falls back to the header's compile-time version.
    if (std::sscanf(snd_asoundlib_version(), "%u.%u.%u", &major, &minor, &patch) < 2)
        return SND_LIB_VERSION;
    return (major & 0xFF) << 16 | (minor & 0xFF) << 8 | (patch & 0xFF);
}

const AlsaPcmDevice* AlsaWaveInBackend::Device(int deviceId) const {
    // -1 means device 0, so an empty list gives nullptr even for -1.
    if (deviceId == -1) deviceId = 0;
    if (deviceId < 0 || size_t(deviceId) >= devices_.size()) return nullptr;
    return &devices_[size_t(deviceId)];
}

// The returned pointer stays valid until Close extracts the entry.
AlsaWaveInBackend::Capture* AlsaWaveInBackend::Find(WaveInHandle handle) {
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second.get();
}

int AlsaWaveInBackend::NumDevs() {
    return int(devices_.size());
}

WaveInResult AlsaWaveInBackend::GetDevCaps(int deviceId, WaveInCaps& caps) {
    const AlsaPcmDevice* device = Device(deviceId);
    if (!device) return kWaveInBadDeviceId;
    // Clears the caller's struct, so nothing from an earlier call stays in the name, formats or
    // channels.
    caps = WaveInCaps{};
    caps.name = device->displayName;
    caps.driverVersion = AlsaVersion();

    PcmPtr pcm;
    HwParamsPtr params;
    snd_pcm_hw_params_t* raw = nullptr;
    if (OpenCapture(device->pcmName, pcm) < 0 || snd_pcm_hw_params_malloc(&raw) < 0)
        return kWaveInOk;  // busy or gone now: no mask, as the caller allows
    params.reset(raw);

    struct Standard {
        unsigned rate, channels;
        snd_pcm_format_t format;
        uint32_t flag;
    };
    static const Standard kStandard[] = {
        {11025, 1, SND_PCM_FORMAT_U8, WAVE_FORMAT_1M08},
        {11025, 2, SND_PCM_FORMAT_U8, WAVE_FORMAT_1S08},
        {11025, 1, SND_PCM_FORMAT_S16_LE, WAVE_FORMAT_1M16},
        {11025, 2, SND_PCM_FORMAT_S16_LE, WAVE_FORMAT_1S16},
        {22050, 1, SND_PCM_FORMAT_U8, WAVE_FORMAT_2M08},
        {22050, 2, SND_PCM_FORMAT_U8, WAVE_FORMAT_2S08},
        {22050, 1, SND_PCM_FORMAT_S16_LE, WAVE_FORMAT_2M16},
        {22050, 2, SND_PCM_FORMAT_S16_LE, WAVE_FORMAT_2S16},
        {44100, 1, SND_PCM_FORMAT_U8, WAVE_FORMAT_4M08},
        {44100, 2, SND_PCM_FORMAT_U8, WAVE_FORMAT_4S08},
        {44100, 1, SND_PCM_FORMAT_S16_LE, WAVE_FORMAT_4M16},
        {44100, 2, SND_PCM_FORMAT_S16_LE, WAVE_FORMAT_4S16},
    };
    // The PCM is opened but never configured, so each row only tests the space, and RestrictTo
    // resets the shared params before each row.
    for (const Standard& s : kStandard)
        if (TestFormat(pcm.get(), params.get(), s.format, s.channels, s.rate))
            caps.formats |= s.flag;
    caps.hasFormatMask = true;

    unsigned maxChannels = 0;
    // A fresh any() undoes the last row's restriction before reading the maximum; a 6-channel card
    // reports 2, and on failure channels keeps its default.
    if (snd_pcm_hw_params_any(pcm.get(), params.get()) >= 0 &&
        snd_pcm_hw_params_get_channels_max(params.get(), &maxChannels) == 0)
        caps.channels = uint16_t(std::min(maxChannels, 2u));
    return kWaveInOk;
}

bool AlsaWaveInBackend::ErrorText(WaveInResult code, std::string& text) {
    // The back end's own codes have numbered texts (the language file
    // translates them); ALSA's errors keep the library's words.
    static const struct {
        WaveInResult code;
        int message;
    } kOwn[] = {
        {kWaveInOk, msg::WaveInNoError},
        {kWaveInBadDeviceId, msg::WaveInBadDeviceIdText},
        {kWaveInInvalidHandle, msg::WaveInInvalidHandleText},
        {kWaveInNoMemory, msg::WaveInNoMemoryText},
        {kWaveInInvalidParam, msg::WaveInInvalidParamText},
        {kWaveInBadFormat, msg::WaveInBadFormatText},
        {kWaveInStillQueued, msg::WaveInStillQueuedText},
        {kWaveInUnprepared, msg::WaveInUnpreparedText},
    };
    for (const auto& own : kOwn) {
        if (own.code != code) continue;
        // The back end's own codes are checked first, so kWaveInOk (0) gets a text even though it
        // is no error.
        text = LoadResString(own.message);
        return true;
    }
    // Codes from base+1 to base+0xFFF are ALSA errors: 0x10013 gives snd_strerror(-19), cut to 255
    // characters. Any other code returns false and leaves text untouched.
    if (code > kAlsaErrorBase && code < kAlsaErrorBase + 0x1000) {
        text = snd_strerror(-int(code - kAlsaErrorBase));
        if (text.size() > 255) text.resize(255);
        return true;
    }
    return false;
}

WaveInResult AlsaWaveInBackend::Open(WaveInHandle* handle, int deviceId, const WAVEFORMATEX& format,
                                     WaveInNotify notify, bool queryOnly) {
    const AlsaPcmDevice* device = Device(deviceId);
    if (!device) return kWaveInBadDeviceId;
    // A query needs neither a handle nor a callback, only a device and a format the device takes.
    if (!queryOnly && (!handle || !notify)) return kWaveInInvalidParam;
    snd_pcm_format_t sampleFormat = PcmFormat(format);
    if (sampleFormat == SND_PCM_FORMAT_UNKNOWN) return kWaveInBadFormat;

    PcmPtr pcm;
    int err = OpenCapture(device->pcmName, pcm);
    if (err < 0) return AlsaError(err);
    snd_pcm_hw_params_t* raw = nullptr;
    if (snd_pcm_hw_params_malloc(&raw) < 0) return kWaveInNoMemory;
    HwParamsPtr params(raw);
    // A format the device refuses reports kWaveInBadFormat rather than the ALSA error, and the PCM
    // is closed by PcmPtr on return.
    if (RestrictTo(pcm.get(), params.get(), sampleFormat, format.nChannels, format.nSamplesPerSec) <
        0)
        return kWaveInBadFormat;
    // A query returns with the PCM closed by PcmPtr, leaving nothing open.
    if (queryOnly) return kWaveInOk;

    // The near setters may change both values, and dir is reused for each of them.
    unsigned periodUs = kPeriodMicroseconds, bufferUs = kBufferMicroseconds;
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_buffer_time_near(pcm.get(), params.get(), &bufferUs, &dir)) <
            0 ||
        (err = snd_pcm_hw_params_set_period_time_near(pcm.get(), params.get(), &periodUs, &dir)) <
            0 ||
        (err = snd_pcm_hw_params(pcm.get(), params.get())) < 0)
        return AlsaError(err);
    // The sizes the device actually took: 44100 Hz with a 50000 µs period gives about 2205 frames
    // if it is not rounded.
    snd_pcm_uframes_t periodFrames = 0, bufferFrames = 0;
    snd_pcm_hw_params_get_period_size(params.get(), &periodFrames, &dir);
    snd_pcm_hw_params_get_buffer_size(params.get(), &bufferFrames);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_sw_params_current(pcm.get(), sw)) < 0 ||
        (err = snd_pcm_sw_params_set_avail_min(pcm.get(), sw, periodFrames)) < 0 ||
        (err = snd_pcm_sw_params(pcm.get(), sw)) < 0)
        return AlsaError(err);

    std::unique_ptr<Capture> capture;
    try {
        // Rounded up: 30 s at 44100 Hz gives 1323000 frames. Only handles opened after
        // SetStoreSeconds see a new length.
        const auto storeFrames =
            snd_pcm_uframes_t(std::ceil(storeSeconds_ * double(format.nSamplesPerSec)));
        capture = std::make_unique<Capture>(std::move(pcm), std::move(notify), format.nBlockAlign,
                                            format.nSamplesPerSec, periodFrames, bufferFrames,
                                            storeFrames);
    } catch (const std::bad_alloc&) {
        return kWaveInNoMemory;
    }
    // If the thread cannot be launched, capture is destroyed on return and no handle is issued.
    if ((err = capture->Launch()) < 0) return AlsaError(err);
    // The Capture's address serves as the handle, so it is unique among open handles.
    WaveInHandle id = reinterpret_cast<WaveInHandle>(capture.get());
    Capture* c = capture.get();
    // The table entry and *handle are in place before Opened is sent, so the callback can already
    // use the handle.
    open_.emplace(id, std::move(capture));
    *handle = id;
    c->Notify(WaveInMessage::Opened);
    return kWaveInOk;
}

WaveInResult AlsaWaveInBackend::Close(WaveInHandle handle) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    // Parks the thread and hands back every queued header while the entry is still findable; its
    // result becomes Close's result.
    WaveInResult result = Reset(handle);
    // Removed from the table first, so Find fails for this handle from here on, while the node
    // still owns the Capture.
    auto node = open_.extract(handle);
    node.mapped()->Quit();
    // The callback is taken out so that Closed can be sent after the Capture and its PCM are
    // destroyed, making it the last call.
    WaveInNotify notify = node.mapped()->TakeNotify();
    node.mapped().reset();  // closes the PCM
    notify(WaveInMessage::Closed, nullptr);
    return result;
}

WaveInResult AlsaWaveInBackend::PrepareHeader(WaveInHandle handle, WAVEHDR* header) {
    if (!Find(handle)) return kWaveInInvalidHandle;
    if (!header || !header->lpData) return kWaveInInvalidParam;
    // Preparing only sets the flag; AddBuffer refuses headers without it.
    header->dwFlags |= WHDR_PREPARED;
    return kWaveInOk;
}

WaveInResult AlsaWaveInBackend::UnprepareHeader(WaveInHandle handle, WAVEHDR* header) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    if (!header) return kWaveInInvalidParam;
    // A header the device still holds cannot be unprepared.
    if (c->IsQueued(header)) return kWaveInStillQueued;
    header->dwFlags &= ~WHDR_PREPARED;
    return kWaveInOk;
}

WaveInResult AlsaWaveInBackend::AddBuffer(WaveInHandle handle, WAVEHDR* header) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    if (!header || !header->lpData) return kWaveInInvalidParam;
    if (!(header->dwFlags & WHDR_PREPARED)) return kWaveInUnprepared;
    if (c->IsQueued(header)) return kWaveInStillQueued;
    // DONE and the count are cleared before Append, because the capture thread may start filling
    // the header as soon as it is linked.
    header->dwFlags &= ~WHDR_DONE;
    header->dwBytesRecorded = 0;
    c->Append(header);
    return kWaveInOk;
}

WaveInResult AlsaWaveInBackend::Start(WaveInHandle handle) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    c->Resume();
    return kWaveInOk;
}

WaveInResult AlsaWaveInBackend::Stop(WaveInHandle handle) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    // The thread is parked before Halt, so no ALSA call of the capture thread overlaps the
    // owner's.
    c->Park();
    int err = c->Halt();
    // A device that is gone has nothing left to stop.
    if (c->Failure() != 0) err = 0;
    // Stop hands back at most one header, the head; Reset below loops until TakeHead returns null.
    if (WAVEHDR* partial = c->TakeHead(true)) c->HandBack(partial);
    return err < 0 ? AlsaError(err) : kWaveInOk;
}

WaveInResult AlsaWaveInBackend::Reset(WaveInHandle handle) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    c->Park();
    int err = c->Halt();
    if (c->Failure() != 0) err = 0;
    while (WAVEHDR* header = c->TakeHead(false)) c->HandBack(header);
    // Done after the headers go back, so the position counts from zero again after Reset.
    c->ResetPosition();
    return err < 0 ? AlsaError(err) : kWaveInOk;
}

WaveInResult AlsaWaveInBackend::GetPosition(WaveInHandle handle, WaveInPosition& position) {
    Capture* c = Find(handle);
    if (!c) return kWaveInInvalidHandle;
    position.inBytes = false;
    // Frames, not bytes, truncated to 32 bits: the value wraps after 2^32 frames, about 27 hours
    // at 44.1 kHz.
    position.value = uint32_t(c->Position());
    return kWaveInOk;
}

uint64_t AlsaWaveInBackend::OverrunCount(WaveInHandle handle) {
    Capture* c = Find(handle);
    return c ? c->Overruns() : 0;
}

uint32_t AlsaWaveInBackend::BufferFrames(WaveInHandle handle) {
    Capture* c = Find(handle);
    return c ? c->BufferFrames() : 0;
}

WaveInResult AlsaWaveInBackend::CaptureFailure(WaveInHandle handle) {
    Capture* c = Find(handle);
    // An unknown handle and a handle without a failure both give kWaveInOk.
    if (!c || c->Failure() == 0) return kWaveInOk;
    return AlsaError(c->Failure());
}

void AlsaWaveInBackend::TakeLosses(WaveInHandle handle, std::vector<WaveInLoss>& out) {
    // For an unknown handle out is left as it is.
    if (Capture* c = Find(handle)) c->TakeLosses(out);
}

AlsaStoreFigures AlsaWaveInBackend::StoreFigures(WaveInHandle handle) {
    // Stays all zeros for an unknown handle.
    AlsaStoreFigures figures;
    if (Capture* c = Find(handle)) {
        figures.capacityFrames = c->StoreFrames();
        figures.backlogFrames = c->Backlog();
        figures.peakBacklogFrames = c->PeakBacklog();
        figures.lostFrames = c->LostFrames();
    }
    return figures;
}

void AlsaWaveInBackend::SetStoreSeconds(double seconds) {
    // Negative values become 0.
    storeSeconds_ = std::max(seconds, 0.0);
}

}  // namespace zt
