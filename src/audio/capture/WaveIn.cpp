/*
 * Implements the recording component over a replaceable capture back end. The bound back end's
 * device count and capabilities drive device selection and format checks. Open validates, probes
 * the format, and starts a worker when buffers are handled on a thread. It then opens the device
 * with a callback tagged by a session number, waits for the back end's opened note, and allocates
 * and prepares the buffers. Notifications only set flags or post work, each tagged with its
 * session, so work from an earlier open can be voided. Most setters are refused while the device
 * is open.
 */
#include "audio/capture/WaveIn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "audio/capture/WaveInWaits.h"
#include "audio/capture/alsa/AlsaWaveInBackend.h"
#include "audio/chain/MMErrors.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"

namespace zt {

const char* const TMMCustomWaveIn::kCallbackRefusal =
    "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under "
    "Windows 95";

using namespace wavein_detail;

namespace {

// Maps a PCM format onto one bit of the device's format mask: four bits per rate band (8000–11025,
// 11026–22050, 22051–48000 Hz). Returns 0 for anything outside these, and ProbeFormat does not
// check a 0. For example, 44100 Hz stereo 16-bit is band 2 with within = 1 + 2 = 3, giving bit 11.
uint32_t FlagFor(const WAVEFORMATEX& f) {
    const uint32_t rate = f.nSamplesPerSec;
    int band;
    if (rate >= 8000 && rate <= 11025)
        band = 0;
    else if (rate >= 11026 && rate <= 22050)
        band = 1;
    else if (rate >= 22051 && rate <= 48000)
        band = 2;
    else
        return 0;
    if ((f.nChannels != 1 && f.nChannels != 2) || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        return 0;
    // Within a band: 1M08, 1S08, 1M16, 1S16 are bits 0..3.
    const int within = (f.nChannels == 2 ? 1 : 0) + (f.wBitsPerSample == 16 ? 2 : 0);
    return 1u << (band * 4 + within);
}

// Stores a converted limit back as int32: anything negative or above kUnlimited becomes
// kUnlimited.
int32_t ClampToInt32(int64_t v) {
    if (v > TMMCustomWaveIn::kUnlimited) return static_cast<int32_t>(TMMCustomWaveIn::kUnlimited);
    if (v < 0) return static_cast<int32_t>(TMMCustomWaveIn::kUnlimited);
    return static_cast<int32_t>(v);
}

}  // namespace

// ---- construction -----------------------------------------------------------

TMMCustomWaveIn::TMMCustomWaveIn(std::string name)
    : TMMCustomSoundComponent(std::move(name)), ownerThread_(std::this_thread::get_id()) {
    RebuildFormat();
    InitBackend();
}

TMMCustomWaveIn::~TMMCustomWaveIn() {
    BeginDestroying();
    Close();
    if (handle_ && backend_) {
        // Close failed: the back end must not call into this object any more.
        backend_->Stop(handle_);
        backend_->Reset(handle_);
        for (PWaveHdr b : buffers_) backend_->UnprepareHeader(handle_, &b->wh);
        backend_->Close(handle_);
        handle_ = 0;
    }
    // The worker is reset before queued notifications are dropped and the buffers released, since
    // it is handed buffer headers.
    thread_.reset();
    // Notifications still queued must not reach a destroyed component.
    buffersOwner_.DropPending();
    control_.DropPending();
    ReleaseBuffers();
    Allocator().Empty();
}

void TMMCustomWaveIn::InitBackend() {
    // The ID last asked for is reapplied, not the current one, so a fresh back end judges the same
    // request again.
    BindBackend();
    ReadDevices();
    ApplyDeviceID(requestedDeviceID_);
}

void TMMCustomWaveIn::BindBackendInstance(std::unique_ptr<WaveInBackend> backend) {
    backend_ = std::move(backend);
}

// Swapping back ends is refused while open. A requested ID stored as -2 on the old back end can
// become valid on the new one.
void TMMCustomWaveIn::SetBackend(std::unique_ptr<WaveInBackend> backend) {
    RefuseWhileOpen();
    backend_ = std::move(backend);
    ReadDevices();
    ApplyDeviceID(requestedDeviceID_);
}

void TMMCustomWaveIn::ReadDevices() {
    // A negative count from the back end reads as no devices.
    numDevs_ = backend_ ? std::max(0, backend_->NumDevs()) : 0;
}

// ---- errors -------------------------------------------------------------------

void TMMCustomWaveIn::RaiseError(const std::string& message) {
    // RaiseError hands the exception to RaiseReported, while Fail throws it directly. Errors
    // inside OpenSteps therefore reach Open's catch, which reports them once.
    RaiseReported(std::make_exception_ptr(EMMWaveInError(message)));
}

void TMMCustomWaveIn::Fail(const std::string& message) {
    throw EMMWaveInError(message);
}

std::string TMMCustomWaveIn::ErrorText(WaveInResult code) {
    std::string text;
    // With no back end, or a code it cannot describe, the text is the generic unknown-error text;
    // a description is cut to 255 characters.
    if (!backend_ || !backend_->ErrorText(code, text)) return LoadResString(msg::UnknownError);
    if (text.size() > 255) text.resize(255);
    return text;
}

void TMMCustomWaveIn::Check(int stepMessage, WaveInResult result) {
    if (result == kWaveInOk) return;
    // The failing code is kept for LastErrorText before the step's message is thrown.
    lastError_ = result;
    Fail(StepError(stepMessage, ErrorText(result)));
}

void TMMCustomWaveIn::RefuseWhileOpen() {
    if (StateIsOpen()) RaiseError(LoadResString(msg::ChangeWhileOpen));
}

// ---- properties ---------------------------------------------------------------

void TMMCustomWaveIn::ApplyDeviceID(int32_t value) {
    // Starts from the no-device values, so a failed caps query leaves them in place.
    productName_ = LoadResString(msg::NoRecordingDevice);
    driverVersion_ = 0;
    capsValid_ = false;
    // -1 counts as in range, even with no devices, but caps are read only when devices exist. Any
    // other ID outside 0..numDevs_-1 is stored as -2. For example, with 2 devices, 5 gives
    // deviceID_ -2 while requestedDeviceID_ keeps 5.
    const bool inRange = value >= -1 && value < numDevs_;
    if (numDevs_ > 0 && inRange) {
        WaveInCaps caps;
        if (backend_->GetDevCaps(value, caps) == kWaveInOk) {
            caps_ = caps;
            capsValid_ = true;
            productName_ = caps.name.substr(0, 31);
            driverVersion_ = caps.driverVersion;
        }
    }
    deviceID_ = inRange ? value : -2;
}

void TMMCustomWaveIn::SetDeviceID(int32_t value) {
    RefuseWhileOpen();
    requestedDeviceID_ = value;
    ApplyDeviceID(value);
}

void TMMCustomWaveIn::SetNumBuffers(int32_t value) {
    RefuseWhileOpen();
    // Fewer than 2 buffers is ignored without a message; more than kMaxBuffers is capped.
    if (value < 2) return;
    numBuffers_ = std::min(value, kMaxBuffers);
}

void TMMCustomWaveIn::SetCallBackMode(TMMCBMode value) {
    RefuseWhileOpen();
    if (value == TMMCBMode::cmCallback) {
        // Handling buffers on the driver's own thread is not offered here.
        CurrentDialogs().Warning(kCallbackRefusal);
        return;
    }
    callBackMode_ = value;
}

void TMMCustomWaveIn::SetMode(TMMMode value) {
    RefuseWhileOpen();
    // A multichannel request is ignored, keeping the mode and the format.
    if (value == TMMMode::mMultiChannel) return;
    mode_ = value;
    RebuildFormat();
}

void TMMCustomWaveIn::SetBitLength(TMMBits value) {
    RefuseWhileOpen();
    bits_ = value;
    RebuildFormat();
}

void TMMCustomWaveIn::SetSampleRate(int32_t value) {
    RefuseWhileOpen();
    sampleRate_ = std::clamp(value, kMinSampleRate, kMaxSampleRate);
    RebuildFormat();
}

void TMMCustomWaveIn::SetTimeFormat(TMMTimeFormats value) {
    // Only a set limit (0 or more) is converted. Its current length in bytes is re-expressed in
    // the new unit, so the same recording length is kept. A byte unit or an unlimited value is
    // stored unchanged.
    if (maxRecordTime_ >= 0) {
        const int64_t bytes = LimitBytes();
        const WAVEFORMATEX* f = GetWaveFormat();
        int64_t converted = bytes;
        if (f && bytes != kUnlimited) {
            if (value == TMMTimeFormats::tfMillisecond)
                converted = BytesToMilliseconds(*f, bytes);
            else if (value == TMMTimeFormats::tfSample)
                converted = BytesToSamples(*f, bytes);
        }
        maxRecordTime_ = ClampToInt32(converted);
    }
    timeFormat_ = value;
}

void TMMCustomWaveIn::SetPriority(TThreadPriority value) {
    // A running worker gets the new priority at once; otherwise StartThread passes it on.
    priority_ = value;
    if (thread_) thread_->SetPriority(value);
}

void TMMCustomWaveIn::RebuildFormat() {
    const WAVEFORMATEX f =
        MakePCMFormat(bits_ == TMMBits::b16Bit ? 16 : 8, mode_ == TMMMode::mStereo ? 2 : 1,
                      static_cast<uint32_t>(sampleRate_));
    // Calls the base setter, since this class's SetWaveFormat would close the device and take the
    // format apart again.
    TMMDSPComponent::SetWaveFormat(&f);
}

void TMMCustomWaveIn::SetWaveFormat(const WAVEFORMATEX* format) {
    // Setting a format always closes the device. A valid PCM format is split into bits, mode and
    // clamped rate and rebuilt, so the stored format is one RebuildFormat makes. Anything else
    // goes to the base unchanged.
    Close();
    if (format && IsValidPCMFormat(format)) {
        bits_ = format->wBitsPerSample == 16 ? TMMBits::b16Bit : TMMBits::b8Bit;
        mode_ = format->nChannels == 2 ? TMMMode::mStereo : TMMMode::mMono;
        sampleRate_ = std::clamp(static_cast<int32_t>(format->nSamplesPerSec), kMinSampleRate,
                                 kMaxSampleRate);
        RebuildFormat();
        return;
    }
    TMMDSPComponent::SetWaveFormat(format);
}

void TMMCustomWaveIn::SetBufferSize(int32_t bytes) {
    RefuseWhileOpen();
    // An equal size keeps the allocator's buffers. Otherwise they are emptied, being of the old
    // size, and the new size is raised to at least kMinBufferSize.
    if (bytes == TMMDSPComponent::GetBufferSize()) return;
    Allocator().Empty();
    TMMDSPComponent::SetBufferSize(std::max(bytes, kMinBufferSize));
}

int32_t TMMCustomWaveIn::QueuedCount() const {
    MutexLock guard(lock_);
    return queuedCount_;
}

int64_t TMMCustomWaveIn::LimitBytes() const {
    const WAVEFORMATEX* f = GetWaveFormat();
    // With no limit, or no format, the result is kUnlimited.
    if (maxRecordTime_ < 0 || !f) return kUnlimited;
    int64_t bytes = maxRecordTime_;
    if (timeFormat_ == TMMTimeFormats::tfMillisecond)
        bytes = MillisecondsToBytes(*f, maxRecordTime_);
    else if (timeFormat_ == TMMTimeFormats::tfSample)
        bytes = SamplesToBytes(*f, maxRecordTime_);
    // Overflow reads as unlimited. The result is then rounded down to whole frames: with 4-byte
    // frames, 1001 bytes become 1000.
    if (bytes < 0 || bytes > kUnlimited) bytes = kUnlimited;
    if (f->nBlockAlign > 0) bytes -= bytes % f->nBlockAlign;
    return bytes;
}

// ---- format check ---------------------------------------------------------------

WaveInResult TMMCustomWaveIn::ProbeFormat(const WAVEFORMATEX& format) {
    // The same device checks as Open, answered as a bad format instead of an error.
    if (!backend_ || deviceID_ < -1 || deviceID_ >= numDevs_) return kWaveInBadFormat;
    WaveInHandle probe = 0;
    // A device that cannot be opened at all (unplugged, busy) says why;
    // only a format it refuses is the format's fault.
    const WaveInResult result = backend_->Open(&probe, deviceID_, format, {}, true);
    if (result != kWaveInOk) return result;
    // Even after a successful probe open, a PCM format that the device's caps mask leaves out is
    // refused.
    if (format.wFormatTag == WAVE_FORMAT_PCM && capsValid_ && caps_.hasFormatMask) {
        const uint32_t flag = FlagFor(format);
        if (flag != 0 && (caps_.formats & flag) == 0) return kWaveInBadFormat;
    }
    return kWaveInOk;
}

std::string TMMCustomWaveIn::ProbeError(WaveInResult result) {
    const std::string text =
        result == kWaveInBadFormat ? LoadResString(msg::CantRecordFormat) : ErrorText(result);
    return StepError(msg::WaveInOpenFailed, text);
}

// The same checks as Open, returning the message instead of throwing. Empty means Open is expected
// to succeed, and an open device gives empty without a probe.
std::string TMMCustomWaveIn::OpenRefusal() {
    if (numDevs_ <= 0 || !backend_) return LoadResString(msg::NoRecordingDevice);
    if (deviceID_ == -2) return LoadResString(msg::InvalidDeviceID);
    if (!GetWaveFormat()) return LoadResString(msg::InvalidWaveFormat);
    if (StateIsOpen()) return {};
    const WaveInResult probe = ProbeFormat(*GetWaveFormat());
    return probe == kWaveInOk ? std::string() : ProbeError(probe);
}

void TMMCustomWaveIn::RescanDevices() {
    RefuseWhileOpen();
    // Indices may shift after a rescan, so the requested ID is reapplied before listeners are
    // told.
    if (backend_) backend_->Rescan();
    ReadDevices();
    ApplyDeviceID(requestedDeviceID_);
    if (OnDevicesRescanned) OnDevicesRescanned(this);
}

std::string TMMCustomWaveIn::LastErrorText() {
    return lastError_ == kWaveInOk ? std::string() : ErrorText(lastError_);
}

// ---- Open ---------------------------------------------------------------------------

void TMMCustomWaveIn::Open() {
    // These checks sit outside the try, so their errors skip the cleanup below.
    if (numDevs_ <= 0 || !backend_) RaiseError(LoadResString(msg::NoRecordingDevice));
    if (deviceID_ == -2) RaiseError(LoadResString(msg::InvalidDeviceID));
    if (!GetWaveFormat()) RaiseError(LoadResString(msg::InvalidWaveFormat));
    // An open device is closed and reopened. If it is still open after Close, or a close is under
    // way, Open returns without opening.
    if (StateIsOpen()) Close();
    if (StateIsOpen() || closing_) return;
    try {
        OpenSteps();
    } catch (...) {
        ReportError(std::current_exception());
        // Marking the state open lets Close tear down whatever OpenSteps acquired; the state is
        // then set closed and the error rethrown.
        SetStateBits(wisOpen);
        Close();
        StoreState(wisClosed);
        throw;
    }
}

void TMMCustomWaveIn::OpenSteps() {
    {
        MutexLock guard(lock_);
        // Stop flags left by the last session are cleared under lock_.
        stopping_ = resetting_ = stopPending_ = stopPosted_ = false;
    }
    closing_ = false;
    if (const WaveInResult probe = ProbeFormat(*GetWaveFormat()); probe != kWaveInOk) {
        lastError_ = probe;
        Fail(ProbeError(probe));
    }
    handle_ = 0;
    closePending_ = false;
    // The callback captures this number, so notifications of an earlier handle can be told apart.
    const uint64_t session = ++session_;
    // Buffers of an earlier session still queued are void from now on.
    buffersOwner_.SetGeneration(session);
    openedNote_.store(false);
    closedNote_.store(false);
    // The worker exists before the device opens, so a Data notification in thread mode has a
    // thread to post to from the first buffer.
    if (callBackMode_ == TMMCBMode::cmThread) StartThread();

    WaveInHandle handle = 0;
    Check(msg::WaveInOpenFailed,
          backend_->Open(
              &handle, deviceID_, *GetWaveFormat(),
              [this, session](WaveInMessage m, WAVEHDR* h) { Notify(session, m, h); }, false));
    handle_ = handle;

    // The segment opens with the device state closed, so that a member that
    // adjusts this component's properties from its Opened is not refused.
    const uint32_t saved = ExchangeState(wisClosed);
    try {
        TMMCustomSoundComponent::Opened();
    } catch (...) {
        StoreState(saved);
        throw;
    }
    StoreState(saved);

    // Waits up to kNoteRounds ticks for the Opened note. Without it the open fails, and since
    // handle_ is already set, Open's Close still has the device to close.
    for (int i = 0; i < kNoteRounds && !openedNote_.load(); ++i) std::this_thread::sleep_for(kTick);
    if (!openedNote_.load())
        Fail(StepError(msg::WaveInOpenFailed, LoadResString(msg::UnableToOpen)));
    StoreState(wisOpen);

    const auto size = static_cast<uint32_t>(GetBufferSize());
    try {
        buffers_.reserve(static_cast<size_t>(numBuffers_));
        for (int32_t i = 0; i < numBuffers_; ++i)
            buffers_.push_back(Allocator().AllocStreamBuffer(size));
    } catch (const std::bad_alloc&) {
        // An allocation failure becomes a wave-in error, so Open's cleanup runs.
        Fail(LoadResString(msg::HeaderAllocFailed));
    }
    // prepared_ records which headers were prepared, so a failure part-way leaves that known.
    prepared_.assign(buffers_.size(), false);
    for (size_t i = 0; i < buffers_.size(); ++i) {
        Check(msg::WaveInPrepareHeaderFailed, backend_->PrepareHeader(handle_, &buffers_[i]->wh));
        prepared_[i] = true;
        // Done marks a buffer that the device does not hold.
        buffers_[i]->wh.dwFlags |= WHDR_DONE;
    }
    // OnOpen fires only once every buffer is prepared.
    Fire(OnOpen);
}

void TMMCustomWaveIn::Notify(uint64_t session, WaveInMessage message, WAVEHDR* header) {
    // Back end's thread (or the main thread inside a back-end call): only
    // record or post.
    switch (message) {
        case WaveInMessage::Opened:
            openedNote_.store(true);
            break;
        case WaveInMessage::Closed:
            closedNote_.store(true);
            break;
        case WaveInMessage::Data:
            // In thread mode the header and its session go to the worker, or are dropped with no
            // worker. Otherwise the handler runs on the main thread, and its exception goes to
            // HandlerFailed with both the posting and the current session.
            if (callBackMode_ == TMMCBMode::cmThread) {
                if (thread_) thread_->Post(header, session);
            } else {
                buffersOwner_.Post(session, [this, header, session] {
                    try {
                        HandleBufferDone(header);
                    } catch (...) {
                        HandlerFailed(std::current_exception(), session, session_);
                    }
                });
            }
            break;
        case WaveInMessage::Lost:
            buffersOwner_.Post(session, [this] { DeliverLosses(); });
            break;
        case WaveInMessage::Failed:
            buffersOwner_.Post(session, [this, session] { DeviceFailed(session); });
            break;
    }
}

void TMMCustomWaveIn::DeviceFailed(uint64_t session) {
    // A notification arriving after close finds no handle and does nothing; so does a back end
    // reporting no failure.
    if (!handle_ || !backend_) return;
    const WaveInResult code = backend_->CaptureFailure(handle_);
    if (code == kWaveInOk) return;
    lastError_ = code;
    // As a failure inside a buffer handler: OnError, the capture stops and
    // closes (OnStop, OnClose), and the general error display shows why.
    std::exception_ptr error = std::make_exception_ptr(
        EMMWaveInError(StepError(msg::WaveInRecordFailed, ErrorText(code))));
    ReportError(error);
    HandlerFailed(std::move(error), session, session_);
}

void TMMCustomWaveIn::DeliverLosses() {
    if (!handle_ || !backend_) return;
    std::vector<WaveInLoss> losses;
    // The back end hands losses over in one batch. Each adds its frames to the total, counts once
    // and fires OnLoss.
    backend_->TakeLosses(handle_, losses);
    for (const WaveInLoss& loss : losses) {
        lostFrames_ += loss.frames;
        ++lossCount_;
        if (OnLoss) OnLoss(this, loss);
    }
}

void TMMCustomWaveIn::StartThread() {
    try {
        thread_ = std::make_unique<TMMWaveInThread>(
            this, [this](WAVEHDR* h, uint64_t s) { return OnThreadBuffer(h, s); }, priority_);
        thread_->Resume();
    } catch (const std::system_error&) {
        thread_.reset();
        Fail(StepError(msg::WaveInThreadFailed, LoadResString(msg::CouldNotCreateThread)));
    }
    TMMWaveInThread* t = thread_.get();
    // The main thread waits up to kThreadWait for the worker to report that it started; otherwise
    // the worker is ended and the open fails.
    if (!TMMDSPThread::WaitOnMainThread([t] { return t->HasStarted(); }, kThreadWait)) {
        EndThread();
        Fail(StepError(msg::WaveInThreadFailed, LoadResString(msg::CouldNotCreateThread)));
    }
}

void TMMCustomWaveIn::EndThread() {
    if (!thread_) return;
    thread_->RequestEnd();
    // The wait is bounded here; the reset that follows is not.
    thread_->WaitFor(kThreadWait);
    // A worker still inside a handler after the wait is waited for without
    // limit here: it uses this component.
    thread_.reset();
}

// ---- TMMWaveIn ----------------------------------------------------------------------

TMMWaveIn::TMMWaveIn(std::string name) : TMMCustomWaveIn(std::move(name)) {
    // The base constructor's InitBackend cannot reach this class's BindBackend, since this part
    // does not exist yet. Only this call binds the ALSA back end and rereads devices and device ID
    // from it.
    InitBackend();
}

void TMMWaveIn::BindBackend() {
    BindBackendInstance(std::make_unique<AlsaWaveInBackend>());
}

}  // namespace zt
