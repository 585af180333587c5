// The ALSA mixer back end against the fake card of tests/fixtures/alsa: the
// lines and controls it makes of the card's elements, values written through
// it as the card holds them (read from the card's state file, not back
// through the back end), values another program sets as the back end reads
// them, change notifications, and devices whose controls cannot be reached.

#include "mixer/alsa/AlsaMixerBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mixer/MixerTypes.h"
#include "mixer/alsa/AlsaMixerModel.h"
#include "support/AlsaFixture.h"
#include "support/RunUntil.h"

namespace zt::test {
namespace {

using namespace std::chrono_literals;

// A fake card behind the PCM "card" (also the default), the back end's
// device 0 ("Default") and device 1 (the card by its own name).
struct CardMixer {
    // The fixture's PCM list and the back end's device list are separate: the back end gets the
    // PCM name and listed name of each device, in device order.
    explicit CardMixer(AlsaCardVariant variant)
        : fixture({CardPcm("card", variant, "Fake Card")}),
          mixer({{"default", "Default"}, {"card", "Fake Card"}}) {}

    // Looks up a source line by destination and source index on device 0; a failed lookup is
    // recorded and an empty record returned, so the calling test goes on.
    MixerLineRecord Line(uint32_t destination, uint32_t source) {
        MixerLineRecord line;
        EXPECT_EQ(mixer.LineInfoBySource(0, destination, source, line), kMMNoError);
        return line;
    }
    MixerLineRecord Destination(uint32_t componentType) {
        MixerLineRecord line;
        EXPECT_EQ(mixer.LineInfoByType(0, componentType, line), kMMNoError);
        return line;
    }
    // The control of that type on the source of the destination named so.
    MixerControlRecord Control(uint32_t destinationType, const std::string& source,
                               uint32_t controlType) {
        const MixerLineRecord dest = Destination(destinationType);
        for (uint32_t s = 0; s < dest.connections; ++s) {
            const MixerLineRecord line = Line(dest.destination, s);
            if (line.name != source) continue;
            MixerControlRecord control;
            EXPECT_EQ(mixer.ControlByType(0, line.lineId, controlType, control), kMMNoError);
            return control;
        }
        ADD_FAILURE() << "no source " << source;
        return {};
    }
    // The selector sits on the recording destination line itself, not on a source line.
    MixerControlRecord Mux() {
        MixerControlRecord control;
        EXPECT_EQ(mixer.ControlByType(0, Destination(component::kDstWaveIn).lineId, control::kMux,
                                      control),
                  kMMNoError);
        return control;
    }
    // items stays 0 for a volume or mute; for the selector it is the item count, one value per
    // item.
    std::vector<int32_t> Get(const MixerControlRecord& control, uint32_t channels,
                             uint32_t items = 0) {
        std::vector<int32_t> values;
        EXPECT_EQ(mixer.GetDetails(0, control.controlId, channels, items, values), kMMNoError);
        return values;
    }

    AlsaFixture fixture;
    AlsaMixerBackend mixer;
};

// plughw and hw names become the card's control device "hw:N", dropping any device number; any
// other name is used as it stands.
TEST(AlsaMixerBackend, ControlDeviceOfEachCapturePcm) {
    const std::pair<const char*, const char*> kCases[] = {
        {"default", "default"}, {"plughw:1", "hw:1"},         {"hw:2", "hw:2"},
        {"plughw:3,0", "hw:3"}, {"zt_capture", "zt_capture"}, {"pulse", "pulse"},
    };
    for (const auto& [pcm, ctl] : kCases)
        EXPECT_EQ(AlsaMixerBackend::ControlDeviceName(pcm), ctl) << pcm;
}

// Names match on whole words: "Headphone" is not a telephone, and "Dynamic Range" holds "mic" only
// inside a word; a "Boost" takes its input's type, and a name with no known word is undefined.
TEST(AlsaMixerBackend, SourceTypeByTheElementsName) {
    const std::pair<const char*, uint32_t> kCases[] = {
        {"Line", component::kSrcLine},
        {"Line Boost", component::kSrcLine},
        {"Mic", component::kSrcMicrophone},
        {"Front Mic", component::kSrcMicrophone},
        {"Internal Mic Boost", component::kSrcMicrophone},
        {"CD", component::kSrcCD},
        {"Aux", component::kSrcAux},
        {"IEC958", component::kSrcDigital},
        {"S/PDIF", component::kSrcDigital},
        {"Digital In", component::kSrcDigital},
        {"Synth", component::kSrcSynthesizer},
        {"FM", component::kSrcSynthesizer},
        {"Phone", component::kSrcTelephone},
        {"Headphone", component::kSrcUndefined},  // not a telephone
        {"Beep", component::kSrcPCSpeaker},
        {"PC Speaker", component::kSrcPCSpeaker},
        {"PCM", component::kSrcWaveOut},
        {"Video", component::kSrcAnalog},
        {"Capture", component::kSrcUndefined},
        {"Dynamic Range", component::kSrcUndefined},  // "mic" inside a word
        {"Speaker", component::kSrcUndefined},
    };
    for (const auto& [name, type] : kCases) EXPECT_EQ(AlsaSourceComponentType(name), type) << name;
}

TEST(AlsaMixerBackend, LinesAndControlsOfTheCard) {
    CardMixer card(AlsaCardVariant::Full);
    AlsaMixerBackend& mixer = card.mixer;
    ASSERT_EQ(mixer.NumDevs(), 2);
    MixerCapsRecord caps;
    // Device 1 is the card by its own name; it has two destinations, playback and recording.
    ASSERT_EQ(mixer.GetDevCaps(1, caps), kMMNoError);
    EXPECT_EQ(caps.productName, "Fake Card");
    EXPECT_EQ(caps.destinations, 2u);

    // Playback first, its own controls the master's, then its sources.
    const MixerLineRecord playback = card.Destination(component::kDstSpeakers);
    // A destination's line id is kDestinationLineIdBase with its index OR'd in: 0 for playback, 1
    // for recording.
    EXPECT_EQ(playback.lineId, int32_t(kDestinationLineIdBase | 0));
    EXPECT_EQ(playback.destination, 0u);
    EXPECT_EQ(playback.targetType, kTargetWaveOut);
    // Its two controls are the master's, and the mute among them is found by type on the
    // destination line.
    EXPECT_EQ(playback.controls, 2u);
    MixerControlRecord master;
    EXPECT_EQ(mixer.ControlByType(0, playback.lineId, control::kMute, master), kMMNoError);

    const MixerLineRecord recording = card.Destination(component::kDstWaveIn);
    EXPECT_EQ(recording.lineId, int32_t(kDestinationLineIdBase | 1));
    EXPECT_EQ(recording.destination, 1u);
    EXPECT_EQ(recording.targetType, kTargetWaveIn);
    // The recording destination names device 0's capture target "Default", the listed name of that
    // device.
    EXPECT_EQ(recording.targetName, "Default");
    EXPECT_EQ(recording.controls, 1u) << "the selector";

    struct Source {
        std::string name;
        uint32_t type;
        uint32_t channels;
    };
    const std::vector<Source> kSources = {{"Line", component::kSrcLine, 2},
                                          {"CD", component::kSrcCD, 2},
                                          {"Mic", component::kSrcMicrophone, 1}};
    // Both destinations list the card's three elements in the same order, each with a line id that
    // LineInfoById maps back to the right destination.
    for (const MixerLineRecord& dest : {playback, recording}) {
        ASSERT_EQ(dest.connections, kSources.size());
        for (uint32_t s = 0; s < kSources.size(); ++s) {
            const MixerLineRecord line = card.Line(dest.destination, s);
            SCOPED_TRACE(dest.name + "/" + line.name);
            EXPECT_EQ(line.name, kSources[s].name);
            EXPECT_EQ(line.componentType, kSources[s].type);
            EXPECT_EQ(line.channels, kSources[s].channels);
            EXPECT_EQ(line.destination, dest.destination);
            EXPECT_EQ(line.source, s);
            EXPECT_TRUE(line.flags & kLineFlagSource);
            MixerLineRecord byId;
            ASSERT_EQ(mixer.LineInfoById(0, line.lineId, byId), kMMNoError);
            EXPECT_EQ(byId.name, line.name);
            EXPECT_EQ(byId.destination, dest.destination);
        }
    }

    // A type alone finds the playback side's line: the monitor path.
    MixerLineRecord lineIn;
    // With Line on both destinations, a lookup by type returns destination 0's, the first.
    ASSERT_EQ(mixer.LineInfoByType(0, component::kSrcLine, lineIn), kMMNoError);
    EXPECT_EQ(lineIn.destination, 0u);
    // The recording destination by the capture device it feeds.
    MixerLineRecord byTarget;
    // The target name must be the device's own, "Fake Card" for device 1; "Default" belongs to
    // device 0 and finds no line.
    ASSERT_EQ(
        mixer.LineInfoByTarget(1, kTargetWaveIn, 0, 0, caps.driverVersion, "Fake Card", byTarget),
        kMMNoError);
    EXPECT_EQ(byTarget.lineId, recording.lineId);
    EXPECT_EQ(
        mixer.LineInfoByTarget(1, kTargetWaveIn, 0, 0, caps.driverVersion, "Default", byTarget),
        kMixerInvalidLine);

    // Volumes in ALSA's raw range; a mono or joined one is uniform.
    const MixerControlRecord lineVolume =
        card.Control(component::kDstWaveIn, "Line", control::kVolume);
    // A raw range of 0 to 31 gives 31 steps; the stereo Line volume is not uniform, while the mono
    // Mic volume is.
    EXPECT_EQ(lineVolume.minimum, 0);
    EXPECT_EQ(lineVolume.maximum, 31);
    EXPECT_EQ(lineVolume.steps, 31u);
    EXPECT_FALSE(lineVolume.flags & kControlFlagUniform);
    EXPECT_TRUE(card.Control(component::kDstWaveIn, "Mic", control::kVolume).flags &
                kControlFlagUniform);

    // The selector: every item names the recording source it stands for.
    const MixerControlRecord mux = card.Mux();
    // The selector is uniform and multiple, one value per item, and ControlById reports the
    // recording destination as its owner.
    EXPECT_EQ(mux.flags, kControlFlagUniform | kControlFlagMultiple);
    ASSERT_EQ(mux.multipleItems, 3u);
    int32_t owner = -1;
    MixerControlRecord byId;
    ASSERT_EQ(mixer.ControlById(0, mux.controlId, byId, owner), kMMNoError);
    EXPECT_EQ(owner, recording.lineId);
    std::vector<MixerListText> texts;
    ASSERT_EQ(mixer.GetListText(0, mux.controlId, 1, 3, texts), kMMNoError);
    ASSERT_EQ(texts.size(), 3u);
    // The items come in the enumeration's order, Line, Mic, CD, not the sources' order Line, CD,
    // Mic, and each param1 is the id of the recording-side line of that name.
    const char* kItems[] = {"Line", "Mic", "CD"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].name, kItems[i]);
        MixerLineRecord source;
        ASSERT_EQ(mixer.LineInfoById(0, int32_t(texts[i].param1), source), kMMNoError);
        EXPECT_EQ(source.name, kItems[i]);
        EXPECT_EQ(source.destination, 1u) << "a recording source";
    }
}

// Every write goes to the Line capture volume, and the card's side is read from the fixture's
// state file.
TEST(AlsaMixerBackend, VolumesReachTheCardPerChannelOrAll) {
    CardMixer card(AlsaCardVariant::Full);
    const MixerControlRecord volume = card.Control(component::kDstWaveIn, "Line", control::kVolume);
    struct Case {
        std::vector<int32_t> written;
        std::vector<long> onCard;
    };
    // One value for two channels writes both; 40 and -3 are clamped to the raw range's ends, 31
    // and 0.
    const Case kCases[] = {
        {{7, 25}, {7, 25}},   // each channel its own
        {{12}, {12, 12}},     // one value for both
        {{40, -3}, {31, 0}},  // out of range: the ends
    };
    for (const Case& c : kCases) {
        const uint32_t channels = uint32_t(c.written.size());
        ASSERT_EQ(card.mixer.SetDetails(0, volume.controlId, channels, 0, c.written), kMMNoError);
        EXPECT_EQ(card.fixture.CardState("card")["Line Capture Volume"], c.onCard);
        // Reads come from the card: two channels give both values, one channel gives the first.
        EXPECT_EQ(card.Get(volume, 2), std::vector<int32_t>(c.onCard.begin(), c.onCard.end()));
        EXPECT_EQ(card.Get(volume, 1), std::vector<int32_t>{int32_t(c.onCard[0])});
    }
    // The playback side of the same element is another control.
    EXPECT_EQ(card.fixture.CardState("card")["Line Playback Volume"], (std::vector<long>{20, 20}));

    std::vector<int32_t> values;
    // Refused: three channels on a stereo control, items on a volume, two channels with one value,
    // and an unknown control id.
    EXPECT_EQ(card.mixer.GetDetails(0, volume.controlId, 3, 0, values), kMMInvalidParam);
    EXPECT_EQ(card.mixer.GetDetails(0, volume.controlId, 2, 1, values), kMMInvalidParam);
    EXPECT_EQ(card.mixer.SetDetails(0, volume.controlId, 2, 0, {5}), kMMInvalidParam);
    EXPECT_EQ(card.mixer.GetDetails(0, 999, 1, 0, values), kMixerInvalidControl);
}

TEST(AlsaMixerBackend, MuteIsTheSwitchTurnedOff) {
    CardMixer card(AlsaCardVariant::Full);
    const MixerControlRecord monitor =
        card.Control(component::kDstSpeakers, "Line", control::kMute);
    const MixerControlRecord capture = card.Control(component::kDstWaveIn, "CD", control::kMute);
    // Mute reads as the switch inverted, so switches that are on read as 0.
    EXPECT_EQ(card.Get(monitor, 2), (std::vector<int32_t>{0, 0})) << "switches start on";

    // Mute 1 given for a single channel turns the switch off on both channels.
    ASSERT_EQ(card.mixer.SetDetails(0, monitor.controlId, 1, 0, {1}), kMMNoError);
    EXPECT_EQ(card.fixture.CardState("card")["Line Playback Switch"], (std::vector<long>{0, 0}));
    ASSERT_EQ(card.mixer.SetDetails(0, capture.controlId, 1, 0, {1}), kMMNoError);
    EXPECT_EQ(card.fixture.CardState("card")["CD Capture Switch"], (std::vector<long>{0, 0}));

    // Another program turns one channel back on.
    ASSERT_EQ(card.fixture.SetCardValue("card", "Line Playback Switch", {1, 0}), 0);
    // The inversion is per channel: the card's {1, 0} reads back as {0, 1}.
    EXPECT_EQ(card.Get(monitor, 2), (std::vector<int32_t>{0, 1}));
}

TEST(AlsaMixerBackend, SelectingAnItemWritesTheInputSource) {
    CardMixer card(AlsaCardVariant::Full);
    const MixerControlRecord mux = card.Mux();
    // One value per item with exactly one set: {0, 1, 0} means the card's Input Source is item 1.
    EXPECT_EQ(card.Get(mux, 1, 3), (std::vector<int32_t>{0, 1, 0})) << "starts on Mic";

    // Picking item 2 writes its index, 2, to the enumeration.
    ASSERT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 3, {0, 0, 1}), kMMNoError);
    EXPECT_EQ(card.fixture.CardState("card")["Input Source"], std::vector<long>{2});
    EXPECT_EQ(card.Get(mux, 1, 3), (std::vector<int32_t>{0, 0, 1}));

    ASSERT_EQ(card.fixture.SetCardValue("card", "Input Source", {0}), 0);
    EXPECT_EQ(card.Get(mux, 1, 3), (std::vector<int32_t>{1, 0, 0}));

    // No item chosen is an invalid value and a wrong item count an invalid parameter; neither
    // reaches the card, which still holds 0.
    EXPECT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 3, {0, 0, 0}), kMixerInvalidValue);
    EXPECT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 2, {1, 0}), kMMInvalidParam);
    EXPECT_EQ(card.fixture.CardState("card")["Input Source"], std::vector<long>{0});
}

TEST(AlsaMixerBackend, AnItemWithoutItsElementStandsForALineOfItsOwn) {
    CardMixer card(AlsaCardVariant::MixSource);
    const MixerControlRecord mux = card.Mux();
    // The MixSource card's enumeration has a fourth item, "Mix", with no element of that name.
    ASSERT_EQ(mux.multipleItems, 4u);
    std::vector<MixerListText> texts;
    ASSERT_EQ(card.mixer.GetListText(0, mux.controlId, 1, 4, texts), kMMNoError);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3].name, "Mix");
    MixerLineRecord mix;
    ASSERT_EQ(card.mixer.LineInfoById(0, int32_t(texts[3].param1), mix), kMMNoError);
    EXPECT_EQ(mix.name, "Mix");
    EXPECT_EQ(mix.destination, 1u);
    // It becomes a recording source with no controls, numbered after the three element sources,
    // which raises the recording destination's connections to 4.
    EXPECT_EQ(mix.source, 3u) << "after the elements' sources";
    EXPECT_EQ(mix.controls, 0u);
    EXPECT_TRUE(mix.flags & kLineFlagSource);
    EXPECT_EQ(card.Destination(component::kDstWaveIn).connections, 4u);

    ASSERT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 4, {0, 0, 0, 1}), kMMNoError);
    // Choosing it writes its item index, 3.
    EXPECT_EQ(card.fixture.CardState("card")["Input Source"], std::vector<long>{3});
}

TEST(AlsaMixerBackend, ExclusiveCaptureSwitchesAreTheSelector) {
    // alsa-lib turns an enumerated "Capture Source" into exclusive capture
    // switches of the elements its items name.
    CardMixer card(AlsaCardVariant::CaptureSource);
    const MixerControlRecord mux = card.Mux();
    ASSERT_EQ(mux.multipleItems, 3u);
    std::vector<MixerListText> texts;
    ASSERT_EQ(card.mixer.GetListText(0, mux.controlId, 1, 3, texts), kMMNoError);
    ASSERT_EQ(texts.size(), 3u);
    // Each item i is recording source i, its param1 that source's line id.
    for (uint32_t i = 0; i < 3; ++i) {
        const MixerLineRecord source = card.Line(1, i);
        EXPECT_EQ(texts[i].name, source.name);
        EXPECT_EQ(texts[i].param1, uint32_t(source.lineId));
    }
    // Items in the elements' order: Line, CD, Mic; the card starts on Mic.
    EXPECT_EQ(card.Get(mux, 1, 3), (std::vector<int32_t>{0, 0, 1}));
    // Choosing the first item writes 0 to the card's Capture Source enumeration.
    ASSERT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 3, {1, 0, 0}), kMMNoError);
    EXPECT_EQ(card.fixture.CardState("card")["Capture Source"], std::vector<long>{0});
    EXPECT_EQ(card.Get(mux, 1, 3), (std::vector<int32_t>{1, 0, 0}));
    // The switches are the selector's, not mutes of the sources.
    MixerControlRecord mute;
    EXPECT_EQ(card.mixer.ControlByType(0, card.Line(1, 0).lineId, control::kMute, mute),
              kMixerInvalidControl);
}

TEST(AlsaMixerBackend, WithoutSelectorTheRecordingSourcesHaveOnlyVolumes) {
    CardMixer card(AlsaCardVariant::NoSelector);
    const MixerLineRecord recording = card.Destination(component::kDstWaveIn);
    // Without a selector the recording destination has no control, and each of its three sources
    // keeps one volume.
    EXPECT_EQ(recording.controls, 0u);
    MixerControlRecord control;
    EXPECT_EQ(card.mixer.ControlByType(0, recording.lineId, control::kMux, control),
              kMixerInvalidControl);
    ASSERT_EQ(recording.connections, 3u);
    for (uint32_t s = 0; s < 3; ++s) {
        const MixerLineRecord line = card.Line(1, s);
        EXPECT_EQ(line.controls, 1u) << line.name;
        EXPECT_EQ(card.mixer.ControlByType(0, line.lineId, control::kVolume, control), kMMNoError);
    }
}

TEST(AlsaMixerBackend, AnOnboardCodecsGainStageAndInputSource) {
    // One gain stage, "Capture", whose input "Input Source" picks; the inputs
    // have no controls of their own and no playback path.
    CardMixer card(AlsaCardVariant::Hda);
    struct Source {
        std::string name;
        uint32_t controls;
    };
    struct Destination {
        uint32_t type;
        uint32_t controls;  // its own
        std::vector<Source> sources;
    };
    const Destination kDestinations[] = {
        {component::kDstSpeakers, 2, {{"Headphone", 2}, {"Speaker", 2}, {"Line Out", 2}}},
        {component::kDstWaveIn,
         1,
         {{"Capture", 2}, {"Front Mic", 0}, {"Rear Mic", 0}, {"Line", 0}}},
    };
    // Each destination's own control count and its sources in order, with theirs: every playback
    // output has two controls, while among the recording sources only Capture has any.
    for (const Destination& d : kDestinations) {
        const MixerLineRecord dest = card.Destination(d.type);
        SCOPED_TRACE(dest.name);
        EXPECT_EQ(dest.controls, d.controls);
        ASSERT_EQ(dest.connections, d.sources.size());
        for (uint32_t s = 0; s < d.sources.size(); ++s) {
            const MixerLineRecord line = card.Line(dest.destination, s);
            EXPECT_EQ(line.name, d.sources[s].name);
            EXPECT_EQ(line.controls, d.sources[s].controls) << line.name;
        }
    }
    MixerLineRecord monitor;
    // The microphones exist only on the recording side, so a lookup by microphone type finds
    // nothing.
    EXPECT_EQ(card.mixer.LineInfoByType(0, component::kSrcMicrophone, monitor), kMixerInvalidLine)
        << "no playback path of a microphone";

    // Master is the playback destination's; the gain stage's mute is its
    // capture switch turned off.
    const int32_t playback = card.Destination(component::kDstSpeakers).lineId;
    // Source 0 of the recording destination is the Capture gain stage.
    const int32_t capture = card.Line(1, 0).lineId;
    struct Write {
        int32_t line;
        uint32_t type;
        std::vector<int32_t> written;
        const char* control;
        std::vector<long> onCard;
    };
    // Mute 1 writes the switch off on both channels, and mute 0 turns it back on.
    const Write kWrites[] = {
        {playback, control::kVolume, {7, 9}, "Master Playback Volume", {7, 9}},
        {playback, control::kMute, {1}, "Master Playback Switch", {0, 0}},
        {capture, control::kVolume, {11, 13}, "Capture Volume", {11, 13}},
        {capture, control::kMute, {1}, "Capture Switch", {0, 0}},
        {capture, control::kMute, {0}, "Capture Switch", {1, 1}},
    };
    for (const Write& w : kWrites) {
        SCOPED_TRACE(w.control);
        MixerControlRecord control;
        ASSERT_EQ(card.mixer.ControlByType(0, w.line, w.type, control), kMMNoError);
        ASSERT_EQ(
            card.mixer.SetDetails(0, control.controlId, uint32_t(w.written.size()), 0, w.written),
            kMMNoError);
        // Each write is checked against the card's state file under the element control named in
        // its row.
        EXPECT_EQ(card.fixture.CardState("card")[w.control], w.onCard);
    }

    // The selector: the enumeration's items in order, each standing for the
    // recording source of its name; the card's choice left as it was.
    const MixerControlRecord mux = card.Mux();
    ASSERT_EQ(mux.multipleItems, 3u);
    std::vector<MixerListText> texts;
    ASSERT_EQ(card.mixer.GetListText(0, mux.controlId, 1, 3, texts), kMMNoError);
    ASSERT_EQ(texts.size(), 3u);
    const char* kItems[] = {"Front Mic", "Rear Mic", "Line"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].name, kItems[i]);
        // Item i stands for source i + 1, because source 0 is the gain stage.
        EXPECT_EQ(texts[i].param1, uint32_t(card.Line(1, i + 1).lineId)) << kItems[i];
    }
    // Reading the selector leaves the card on item 1; choosing item 2 then writes 2.
    EXPECT_EQ(card.Get(mux, 1, 3), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(card.fixture.CardState("card")["Input Source"], std::vector<long>{1});
    ASSERT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 3, {0, 0, 1}), kMMNoError);
    EXPECT_EQ(card.fixture.CardState("card")["Input Source"], std::vector<long>{2});
}

TEST(AlsaMixerBackend, TwoIdenticalCardsKeepTheirOwnValues) {
    // Two USB cards of one model: same controls, same name.
    const char* const kPcms[] = {"usb_a", "usb_b"};
    AlsaFixture fixture({CardPcm(kPcms[0], AlsaCardVariant::Full, "USB Audio CODEC"),
                         CardPcm(kPcms[1], AlsaCardVariant::Full, "USB Audio CODEC")});
    // The two devices have the same name and the same controls, so only the device index tells
    // their values apart.
    AlsaMixerBackend mixer({{kPcms[0], "USB Audio CODEC"}, {kPcms[1], "USB Audio CODEC"}});
    // Both cards open before anything is written.
    MixerControlRecord volumes[2];
    // Both devices' controls are looked up before the first write, so each card is open while the
    // other is written.
    for (int device : {0, 1}) {
        MixerLineRecord recording, line;
        ASSERT_EQ(mixer.LineInfoByType(device, component::kDstWaveIn, recording), kMMNoError);
        ASSERT_EQ(mixer.LineInfoBySource(device, recording.destination, 0, line), kMMNoError);
        ASSERT_EQ(line.name, "Line");
        ASSERT_EQ(mixer.ControlByType(device, line.lineId, control::kVolume, volumes[device]),
                  kMMNoError);
    }
    const std::pair<int, int32_t> kWrites[] = {{0, 5}, {1, 9}, {0, 12}};
    // Both cards start at 20, 20; each single-value write sets both channels of only the card
    // written, checked on both cards' state and both devices' reads.
    std::vector<long> expected[2] = {{20, 20}, {20, 20}};
    for (const auto& [device, level] : kWrites) {
        ASSERT_EQ(mixer.SetDetails(device, volumes[device].controlId, 1, 0, {level}), kMMNoError);
        expected[device] = {level, level};
        for (int d : {0, 1}) {
            SCOPED_TRACE(std::string(kPcms[device]) + " written, " + kPcms[d] + " read");
            EXPECT_EQ(fixture.CardState(kPcms[d])["Line Capture Volume"], expected[d]);
            std::vector<int32_t> values;
            ASSERT_EQ(mixer.GetDetails(d, volumes[d].controlId, 2, 0, values), kMMNoError);
            EXPECT_EQ(values, std::vector<int32_t>(expected[d].begin(), expected[d].end()));
        }
    }
}

TEST(AlsaMixerBackend, ChangesReachTheOpenHandles) {
    CardMixer card(AlsaCardVariant::Full);
    const MixerControlRecord volume = card.Control(component::kDstWaveIn, "Mic", control::kVolume);
    const MixerControlRecord mux = card.Mux();

    std::vector<std::pair<MixerChangeKind, int32_t>> seenByA, seenByB;
    // Finds a Control change for that id among what a callback has collected.
    auto saw = [](const std::vector<std::pair<MixerChangeKind, int32_t>>& seen, int32_t id) {
        for (const auto& [kind, changed] : seen)
            if (kind == MixerChangeKind::Control && changed == id) return true;
        return false;
    };
    MixerHandle a = 0, b = 0;
    ASSERT_EQ(card.mixer.Open(
                  0, [&](MixerChangeKind k, int32_t id) { seenByA.emplace_back(k, id); }, a),
              kMMNoError);
    // Two handles on device 0, each with its own callback; GetId maps a handle back to its device.
    ASSERT_EQ(card.mixer.Open(
                  0, [&](MixerChangeKind k, int32_t id) { seenByB.emplace_back(k, id); }, b),
              kMMNoError);
    int device = -1;
    EXPECT_EQ(card.mixer.GetId(b, device), kMMNoError);
    EXPECT_EQ(device, 0);

    // Another program moves the level: both handles hear of that control,
    // from the event loop, also when a read has taken the card's event in.
    ASSERT_EQ(card.fixture.SetCardValue("card", "Mic Capture Volume", {3}), 0);
    // The read already sees the new level, yet callbacks run only from the event loop, which
    // RunUntil turns until both handles have seen the volume's control id.
    EXPECT_EQ(card.Get(volume, 1), std::vector<int32_t>{3});
    EXPECT_TRUE(seenByA.empty()) << "never from inside a call";
    ASSERT_TRUE(
        RunUntil([&] { return saw(seenByA, volume.controlId) && saw(seenByB, volume.controlId); }));
    EXPECT_FALSE(saw(seenByA, mux.controlId)) << "another element's control";

    // A change this program makes is reported too, as a driver does.
    seenByA.clear();
    seenByB.clear();
    ASSERT_EQ(card.mixer.SetDetails(0, mux.controlId, 1, 3, {1, 0, 0}), kMMNoError);
    ASSERT_TRUE(RunUntil([&] { return saw(seenByA, mux.controlId); }));

    // A closed handle hears nothing more, while the other still does.
    EXPECT_EQ(card.mixer.Close(a), kMMNoError);
    // A second Close of the same handle is refused as invalid.
    EXPECT_EQ(card.mixer.Close(a), kMMInvalidHandle);
    seenByA.clear();
    seenByB.clear();
    ASSERT_EQ(card.fixture.SetCardValue("card", "Input Source", {2}), 0);
    ASSERT_TRUE(RunUntil([&] { return saw(seenByB, mux.controlId); }));
    EXPECT_TRUE(seenByA.empty());
    EXPECT_EQ(card.mixer.Close(b), kMMNoError);
}

TEST(AlsaMixerBackend, ACardPulledOutAndPutBack) {
    CardMixer card(AlsaCardVariant::Full);
    const MixerControlRecord volume = card.Control(component::kDstWaveIn, "Line", control::kVolume);
    const int32_t recording = card.Destination(component::kDstWaveIn).lineId;
    std::vector<std::pair<MixerChangeKind, int32_t>> seen;
    // Line changes are told apart from control changes by kind; only the recording destination's
    // id is looked for.
    auto sawLine = [&](int32_t id) {
        for (const auto& [kind, changed] : seen)
            if (kind == MixerChangeKind::Line && changed == id) return true;
        return false;
    };
    MixerHandle handle = 0;
    ASSERT_EQ(card.mixer.Open(
                  0, [&](MixerChangeKind k, int32_t id) { seen.emplace_back(k, id); }, handle),
              kMMNoError);

    // Unplugging is reported as a line change on the recording destination; afterwards lookups and
    // reads answer kMMNoDriver and the caps list no destinations, though the device stays listed.
    card.fixture.Unplug("card");
    ASSERT_TRUE(RunUntil([&] { return sawLine(recording); })) << "the lines went";
    MixerLineRecord line;
    EXPECT_EQ(card.mixer.LineInfoByType(0, component::kDstWaveIn, line), kMMNoDriver);
    std::vector<int32_t> values;
    EXPECT_EQ(card.mixer.GetDetails(0, volume.controlId, 1, 0, values), kMMNoDriver);
    MixerCapsRecord caps;
    ASSERT_EQ(card.mixer.GetDevCaps(0, caps), kMMNoError);
    EXPECT_EQ(caps.destinations, 0u);

    seen.clear();
    card.fixture.Replug("card");
    // Right after Replug the line lookup works again without waiting for an event, and control ids
    // keep their old values.
    ASSERT_EQ(card.mixer.LineInfoByType(0, component::kDstWaveIn, line), kMMNoError);
    EXPECT_EQ(card.Control(component::kDstWaveIn, "Line", control::kVolume).controlId,
              volume.controlId)
        << "ids are kept";
    // The return of the lines is reported as a change of the recording destination as well.
    ASSERT_TRUE(RunUntil([&] { return sawLine(recording); })) << "the lines came back";
    // And the handle hears the card again.
    seen.clear();
    ASSERT_EQ(card.fixture.SetCardValue("card", "Line Capture Volume", {9, 9}), 0);
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& [kind, id] : seen)
            if (kind == MixerChangeKind::Control && id == volume.controlId) return true;
        return false;
    }));
    EXPECT_EQ(card.mixer.Close(handle), kMMNoError);
}

TEST(AlsaMixerBackend, ADeviceWithoutControlsStaysListedButAnswersNotFound) {
    // The fixture has only the PCM "plain", with no controls, so the default device has no
    // controls to reach either.
    AlsaFixture fixture({AlsaFixturePcm{"plain"}});
    AlsaMixerBackend mixer({{"default", "Default"}, {"plain", "Plain"}});
    ASSERT_EQ(mixer.NumDevs(), 2);
    for (int device : {0, 1}) {
        SCOPED_TRACE(device);
        MixerCapsRecord caps;
        ASSERT_EQ(mixer.GetDevCaps(device, caps), kMMNoError);
        EXPECT_EQ(caps.destinations, 0u);
        MixerLineRecord line;
        EXPECT_EQ(mixer.LineInfoByType(device, component::kDstWaveIn, line), kMMNoDriver);
        EXPECT_EQ(mixer.LineInfoById(device, 0, line), kMMNoDriver);
        MixerControlRecord control;
        int32_t lineId = -1;
        EXPECT_EQ(mixer.ControlById(device, 1, control, lineId), kMMNoDriver);
        // Open refuses such a device, resets the handle from 77 to 0, and ErrorText has words for
        // the result.
        MixerHandle handle = 77;
        const MMResult opened = mixer.Open(device, {}, handle);
        EXPECT_NE(opened, kMMNoError);
        EXPECT_EQ(handle, 0);
        EXPECT_FALSE(mixer.ErrorText(opened).empty());
    }
    MixerCapsRecord caps;
    // Indices outside the two listed devices, above or below, are bad device ids.
    EXPECT_EQ(mixer.GetDevCaps(2, caps), kMMBadDeviceId);
    EXPECT_EQ(mixer.GetDevCaps(-1, caps), kMMBadDeviceId);
}

}  // namespace
}  // namespace zt::test
