/*
 * Turns a list of test PCMs into one ALSA configuration text, writes it into the fixture's
 * temporary folder and points alsa-lib at it until the fixture is destroyed. Each PCM gets a
 * file-plugin definition over the paced plugin or a clock-plugin definition, and the first PCM is
 * repeated under "!default". A PCM with a card also gets a fake control device whose values live
 * in a state file. Per-PCM files are named by position (pcmN.raw, pcmN.starts, cardN.state), and
 * startLogs_ holds one entry per PCM so its indices match pcms_. Unplug and Replug only create and
 * delete marker files whose paths the configuration hands to the plugins. The frame-counter
 * helpers encode a frame number into 16-bit stereo samples and read it back.
 */
#include "support/AlsaFixture.h"

#include <unistd.h>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace zt::test {

namespace {

// Listed first in ALSA_CONFIG_PATH so the stock definitions, the file plugin among them, are
// loaded before the generated file, whose "!" entries replace the existing default.
const char kSystemConf[] = "/usr/share/alsa/alsa.conf";

// Every configuration starts with these type declarations; each maps a type name used below to a
// plugin library whose path comes from the ZT_ALSA_* build macros.
std::string PluginTypes() {
    return std::string("pcm_type.zt_paced {\n  lib \"") + ZT_ALSA_PACED_PLUGIN + "\"\n}\n" +
           "pcm_type.zt_clock {\n  lib \"" + ZT_ALSA_CLOCK_PLUGIN + "\"\n}\n" +
           "ctl_type.zt_fake {\n  lib \"" + ZT_ALSA_FAKE_CTL_PLUGIN + "\"\n}\n";
}

// Without a card of its own, "default" must not reach a real card of the
// machine the tests run on.
const char kNoDefaultCard[] = "ctl.!default {\n  type zt_fake\n  fail 1\n}\n";

// The text passed as the fake card's variant; None maps to an empty string but never reaches
// CardDefinition, which the constructor calls only for the other variants.
const char* VariantName(AlsaCardVariant variant) {
    switch (variant) {
        case AlsaCardVariant::Full:
            return "full";
        case AlsaCardVariant::NoSelector:
            return "noselector";
        case AlsaCardVariant::CaptureSource:
            return "capsource";
        case AlsaCardVariant::MixSource:
            return "mixsource";
        case AlsaCardVariant::Server:
            return "server";
        case AlsaCardVariant::Hda:
            return "hda";
        case AlsaCardVariant::None:
            break;
    }
    return "";
}

// An empty card name falls back to the PCM's name. The unplug marker is the state file's path plus
// ".unplugged", the same path Unplug writes and Replug deletes.
std::string CardDefinition(const std::string& id, const AlsaFixturePcm& pcm,
                           const std::string& stateFile) {
    std::ostringstream out;
    out << "ctl." << id << " {\n"
        << "  type zt_fake\n"
        << "  variant \"" << VariantName(pcm.card.variant) << "\"\n"
        << "  name \"" << (pcm.card.name.empty() ? pcm.name : pcm.card.name) << "\"\n"
        << "  statefile \"" << stateFile << "\"\n"
        << "  unplug \"" << stateFile << ".unplugged\"\n"
        << "}\n";
    return out.str();
}

// Writes the mixer control `control`, one value per element of it.
int WriteControl(snd_ctl_t* ctl, const std::string& control, const std::vector<long>& values) {
    snd_ctl_elem_id_t* id;
    snd_ctl_elem_info_t* info;
    snd_ctl_elem_value_t* value;
    snd_ctl_elem_id_alloca(&id);
    snd_ctl_elem_info_alloca(&info);
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, control.c_str());
    snd_ctl_elem_info_set_id(info, id);
    // Looking the control up by name fills in its element count and type; an unknown name returns
    // the lookup's error unchanged.
    if (int err = snd_ctl_elem_info(ctl, info); err < 0) return err;
    // The count must match exactly: a two-element volume such as "Line Capture Volume" takes {20,
    // 20}, not one value for both.
    if (values.size() != snd_ctl_elem_info_get_count(info)) return -EINVAL;
    snd_ctl_elem_value_set_id(value, id);
    for (unsigned i = 0; i < values.size(); ++i) {
        switch (snd_ctl_elem_info_get_type(info)) {
            case SND_CTL_ELEM_TYPE_BOOLEAN:
                snd_ctl_elem_value_set_boolean(value, i, values[i]);
                break;
            case SND_CTL_ELEM_TYPE_INTEGER:
                snd_ctl_elem_value_set_integer(value, i, values[i]);
                break;
            case SND_CTL_ELEM_TYPE_ENUMERATED:
                // Enumerated controls take item numbers, so "Input Source" -> {1} selects the
                // second item.
                snd_ctl_elem_value_set_enumerated(value, i, unsigned(values[i]));
                break;
            default:
                return -EINVAL;
        }
    }
    int err = snd_ctl_elem_write(ctl, value);
    // Any non-negative result of the write is reported as 0, so callers see only 0 or a negative
    // errno.
    return err < 0 ? err : 0;
}

// A clock PCM has no input file: the path given is the start log the plugin appends to, and its
// unplug marker is that log plus ".unplugged", matching UnplugSwitch. A rate of 0 writes no rate
// line.
std::string ClockPcmDefinition(const std::string& id, const AlsaFixturePcm& pcm,
                               const std::string& startLog) {
    std::ostringstream out;
    out << "pcm." << id << " {\n"
        << "  type zt_clock\n"
        << "  channels " << pcm.maxChannels << "\n"
        << "  startlog \"" << startLog << "\"\n"
        << "  unplug \"" << startLog << ".unplugged\"\n";
    if (pcm.rate != 0) out << "  rate " << pcm.rate << "\n";
    out << "}\n";
    return out.str();
}

std::string PcmDefinition(const std::string& id, const AlsaFixturePcm& pcm,
                          const std::string& infile) {
    // For a clock PCM the third argument is a start log, not an input file.
    if (pcm.kind == AlsaFixturePcm::Kind::Clock) return ClockPcmDefinition(id, pcm, infile);
    std::ostringstream out;
    // The stock file plugin sends playback to /dev/null and takes captured frames from infile as
    // raw bytes, while the zt_paced slave sets the timing and the channel and rate limits.
    out << "pcm." << id << " {\n"
        << "  type file\n"
        << "  file \"/dev/null\"\n"
        << "  infile \"" << infile << "\"\n"
        << "  format \"raw\"\n"
        << "  slave.pcm {\n"
        << "    type zt_paced\n"
        << "    channels " << pcm.maxChannels << "\n";
    if (pcm.rate != 0) out << "    rate " << pcm.rate << "\n";
    out << "  }\n}\n";
    return out.str();
}

}  // namespace

AlsaFixture::AlsaFixture(const std::string& bytes)
    : AlsaFixture(std::vector<AlsaFixturePcm>{AlsaFixturePcm{"zt_capture", bytes}}) {}

// Throws on an empty list before anything is written or installed.
AlsaFixture::AlsaFixture(std::vector<AlsaFixturePcm> pcms) : pcms_(std::move(pcms)) {
    if (pcms_.empty()) throw std::invalid_argument("AlsaFixture needs at least one PCM");
    std::string conf = PluginTypes();
    for (size_t i = 0; i < pcms_.size(); ++i) {
        // A paced PCM reads its bytes from `source`; a clock PCM logs its
        // starts there.
        std::string source;
        // Files are named by the PCM's position, not its name, so two PCMs never share one;
        // startLogs_ gets an entry either way, empty for a paced PCM.
        if (pcms_[i].kind == AlsaFixturePcm::Kind::Clock) {
            source = dir_.file("pcm" + std::to_string(i) + ".starts");
            startLogs_.push_back(source);
        } else {
            source = dir_.file("pcm" + std::to_string(i) + ".raw");
            WriteFileBytes(source, pcms_[i].bytes);
            startLogs_.emplace_back();
        }
        conf += PcmDefinition(pcms_[i].name, pcms_[i], source);
        // The default is its own instance of the first PCM: same bytes, read
        // from the beginning at each open (or the same clock and log).
        if (i == 0) conf += PcmDefinition("!default", pcms_[i], source);
        // The card's handles share its values through the state file's
        // name, so "default" is the same card as the first PCM's.
        if (pcms_[i].card.variant != AlsaCardVariant::None) {
            const std::string state = CardStateFile(pcms_[i].name);
            conf += CardDefinition(pcms_[i].name, pcms_[i], state);
            if (i == 0) conf += CardDefinition("!default", pcms_[i], state);
        } else if (i == 0) {
            conf += kNoDefaultCard;
        }
    }
    // Installed only once the whole text is built, so alsa-lib never sees a partial configuration.
    Install(conf);
}

// The private default constructor leaves pcms_ empty, so Devices is empty and name lookups find
// nothing; new is used because make_unique cannot reach a private constructor. The default PCM is
// a paced plugin told to fail, and the default control device fails as well.
std::unique_ptr<AlsaFixture> AlsaFixture::NoDevice() {
    std::unique_ptr<AlsaFixture> fx(new AlsaFixture());
    fx->Install(PluginTypes() + "pcm.!default {\n  type zt_paced\n  fail 1\n}\n" + kNoDefaultCard);
    return fx;
}

// The earlier value is saved before setenv overwrites it, with hadOldValue_ telling an unset
// variable from an empty one, so the destructor restores exactly what was there.
void AlsaFixture::Install(const std::string& confText) {
    confPath_ = dir_.file("zt_alsa.conf");
    WriteFileBytes(confPath_, confText);
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) {
        hadOldValue_ = true;
        oldValue_ = old;
    }
    setenv("ALSA_CONFIG_PATH", ConfigPathValue().c_str(), 1);
    snd_config_update_free_global();
}

// Dropping the cached configuration again makes the next snd_* call read the restored path instead
// of this fixture's file.
AlsaFixture::~AlsaFixture() {
    if (hadOldValue_)
        setenv("ALSA_CONFIG_PATH", oldValue_.c_str(), 1);
    else
        unsetenv("ALSA_CONFIG_PATH");
    snd_config_update_free_global();
}

std::string AlsaFixture::ConfigPathValue() const {
    return std::string(kSystemConf) + ":" + confPath_;
}

// Matches names exactly, without the "default" alias that Pcm accepts, and yields a path only for
// PCMs that keep a start log, which are the Clock PCMs.
std::string AlsaFixture::UnplugSwitch(const std::string& pcmName) const {
    for (size_t i = 0; i < pcms_.size(); ++i)
        if (pcms_[i].name == pcmName && !startLogs_[i].empty()) return startLogs_[i] + ".unplugged";
    return {};
}

// A PCM may get both a clock marker and a card marker, each only when its path exists; the card
// marker is written before the control open so that open already finds the card gone.
void AlsaFixture::Unplug(const std::string& pcmName) const {
    const std::string path = UnplugSwitch(pcmName);
    if (!path.empty()) WriteFileBytes(path, "");
    const std::string card = CardStateFile(pcmName);
    if (!card.empty()) {
        WriteFileBytes(card + ".unplugged", "");
        // The card's next open finds it gone and wakes the open handles.
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, pcmName.c_str(), 0) == 0) snd_ctl_close(ctl);
    }
}

// unlink's result is ignored, so Replug on a PCM that was never unplugged does nothing.
void AlsaFixture::Replug(const std::string& pcmName) const {
    const std::string path = UnplugSwitch(pcmName);
    if (!path.empty()) ::unlink(path.c_str());
    const std::string card = CardStateFile(pcmName);
    if (!card.empty()) ::unlink((card + ".unplugged").c_str());
}

// The first PCM also answers to "default"; index receives its position when a pointer is given.
const AlsaFixturePcm* AlsaFixture::Pcm(const std::string& pcmName, size_t* index) const {
    for (size_t i = 0; i < pcms_.size(); ++i) {
        if (pcms_[i].name == pcmName || (i == 0 && pcmName == "default")) {
            if (index) *index = i;
            return &pcms_[i];
        }
    }
    return nullptr;
}

// Named by position, so two PCMs with identical cards keep separate values, while "default"
// resolves to card0, the first PCM's file.
std::string AlsaFixture::CardStateFile(const std::string& pcmName) const {
    size_t index = 0;
    const AlsaFixturePcm* pcm = Pcm(pcmName, &index);
    if (!pcm || pcm->card.variant == AlsaCardVariant::None) return {};
    return dir_.file("card" + std::to_string(index) + ".state");
}

AlsaCardState AlsaFixture::CardState(const std::string& pcmName) const {
    AlsaCardState state;
    const std::string path = CardStateFile(pcmName);
    // A card that was never opened has no state file yet, which reads as an empty map.
    if (path.empty() || ::access(path.c_str(), F_OK) != 0) return state;
    std::istringstream in(ReadFileBytes(path));
    // Each line is control=value[,value...], e.g. "Line Capture Volume=20,20" -> {20, 20}; lines
    // without '=' are skipped, and std::stol throws on text that is not a number.
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::vector<long>& values = state[line.substr(0, eq)];
        std::istringstream numbers(line.substr(eq + 1));
        for (std::string number; std::getline(numbers, number, ',');)
            values.push_back(std::stol(number));
    }
    return state;
}

int AlsaFixture::SetCardValue(const std::string& pcmName, const std::string& control,
                              const std::vector<long>& values) const {
    snd_ctl_t* ctl = nullptr;
    // The PCM's name doubles as the control device's name, as the configuration defines
    // ctl.<name>; an open error is returned as is, and the handle is closed whatever the write
    // returns.
    if (int err = snd_ctl_open(&ctl, pcmName.c_str(), 0); err < 0) return err;
    const int err = WriteControl(ctl, control, values);
    snd_ctl_close(ctl);
    return err;
}

std::vector<AlsaPcmDevice> AlsaFixture::Devices() const {
    std::vector<AlsaPcmDevice> list;
    // Listed in configuration order, so device i of the backend is pcms_[i].
    for (const AlsaFixturePcm& pcm : pcms_) list.push_back({pcm.name, pcm.name});
    return list;
}

// Resolves names as Pcm does and stops at the first match; a paced PCM keeps no log and gives an
// empty list. The log is read as whitespace-separated integers.
std::vector<int64_t> AlsaFixture::StartFrames(const std::string& pcmName) const {
    std::vector<int64_t> frames;
    for (size_t i = 0; i < pcms_.size(); ++i) {
        if (pcms_[i].name != pcmName && !(i == 0 && pcmName == "default")) continue;
        if (startLogs_[i].empty()) break;
        std::istringstream in(ReadFileBytes(startLogs_[i]));
        for (long long frame; in >> frame;) frames.push_back(frame);
        break;
    }
    return frames;
}

// Four bytes per frame. Frame 70000 (0x11170): left 0x1170 gives bytes 70 11, right 0x8001 gives
// bytes 01 80. The 0x8000 bit keeps every right sample non-zero, so no frame equals the zero bytes
// delivered after the signal ends.
std::string FrameCounterSignal(uint32_t frames) {
    std::string bytes(size_t(frames) * 4, '\0');
    for (uint32_t i = 0; i < frames; ++i) {
        uint16_t left = uint16_t(i & 0xFFFF);
        uint16_t right = uint16_t(0x8000 | (i >> 16));
        bytes[4 * i] = char(left & 0xFF);
        bytes[4 * i + 1] = char(left >> 8);
        bytes[4 * i + 2] = char(right & 0xFF);
        bytes[4 * i + 3] = char(right >> 8);
    }
    return bytes;
}

uint32_t FrameCounterAt(const std::string& bytes, size_t offset) {
    auto u16 = [&](size_t at) {
        return uint32_t(uint8_t(bytes.at(at))) | uint32_t(uint8_t(bytes.at(at + 1))) << 8;
    };
    // Masks off the 0x8000 marker and joins the halves: 70 11 01 80 gives 0x1170 | 0x0001 << 16 =
    // 70000. Only 15 high bits survive, so frame numbers from 2^31 up do not round-trip; offset
    // must be a frame's first byte, and bytes.at throws past the end.
    return u16(offset) | (u16(offset + 2) & 0x7FFF) << 16;
}

}  // namespace zt::test
