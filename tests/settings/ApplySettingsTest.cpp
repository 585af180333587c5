/*
 * Tests that ApplySettings turns a RecorderSettings into an ordered series of calls on a target,
 * plus the helpers it relies on for segment length, encoder format and platform flags. Each case
 * builds a fresh test::RecordingTarget, which logs every call it receives as a string and whose
 * flags (recording, platform, card count, identities, failing raise) pick the branch. The logged
 * list is then compared with kAllSteps, a prefix of it or a variant built per case. Errors surface
 * as EConvertError or Exception and stop the sequence; ESettingsWarning is thrown only after every
 * step has run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Exceptions.h"
#include "settings/ApplySettings.h"
#include "settings/EncoderFormat.h"
#include "settings/PlatformGeneration.h"
#include "settings/RecordingTarget.h"

namespace zt {
namespace {

using Calls = std::vector<std::string>;

// Baseline settings: Formato "8" yields the 128 kbps encoder call, Placa "2" selects card 2,
// TempoRec "15" minutes becomes 15 × 60000 = 900000 ms, "S" enables the priority steps and
// Controle "3" selects input 3.
RecorderSettings Sample() {
    RecorderSettings s;
    s.Formato = "8";
    s.Placa = "2";
    s.TempoRec = "15";
    s.Prioridade = "S";
    s.Controle = "3";
    return s;
}

// The full call log for Sample() on a default target that is stopped; other tests compare against
// prefixes of it or drop entries from it.
const Calls kAllSteps = {
    "ApplyEncoderFormat 128 \"128\"", "SelectSoundCard 2",          "ChooseDevices 2 2",
    "SetSegmentInterval 900000",      "TickPriorityCheckBox",       "RaiseOwnProcessPriority",
    "SelectRecordingInput 3",         "TickRecordingInputCheckBox",
};

TEST(ApplySettings, RunsTheSevenStepsInOrder) {
    test::RecordingTarget target;
    ApplySettings(Sample(), target);
    EXPECT_EQ(target.calls, kAllSteps);
}

// Each case flips one condition. Recording drops ChooseDevices and SetSegmentInterval. The
// product-info API forces device 0 for both directions. A platform that is not NT-family drops
// both priority calls. Controle "-1" drops both input calls.
TEST(ApplySettings, StepsThatDependOnTheStateOrThePlatform) {
    struct Case {
        const char* name;
        bool recording, productInfoApi, ntFamily;
        std::string controle;
        Calls expected;
    };
    const Case cases[] = {
        {"recording: no device change, no new segment length",
         true,
         false,
         true,
         "3",
         {"ApplyEncoderFormat 128 \"128\"", "SelectSoundCard 2", "TickPriorityCheckBox",
          "RaiseOwnProcessPriority", "SelectRecordingInput 3", "TickRecordingInputCheckBox"}},
        {"newer platform generation: device 0 for both",
         false,
         true,
         true,
         "3",
         {"ApplyEncoderFormat 128 \"128\"", "SelectSoundCard 2", "ChooseDevices 0 0",
          "SetSegmentInterval 900000", "TickPriorityCheckBox", "RaiseOwnProcessPriority",
          "SelectRecordingInput 3", "TickRecordingInputCheckBox"}},
        {"no priority raise on a platform without one",
         false,
         false,
         false,
         "3",
         {"ApplyEncoderFormat 128 \"128\"", "SelectSoundCard 2", "ChooseDevices 2 2",
          "SetSegmentInterval 900000", "SelectRecordingInput 3", "TickRecordingInputCheckBox"}},
        {"no input chosen: nothing touches the card's input",
         false,
         false,
         true,
         "-1",
         {"ApplyEncoderFormat 128 \"128\"", "SelectSoundCard 2", "ChooseDevices 2 2",
          "SetSegmentInterval 900000", "TickPriorityCheckBox", "RaiseOwnProcessPriority"}},
    };
    // A new target per case keeps the call log and flags from leaking between cases.
    for (const auto& c : cases) {
        test::RecordingTarget target;
        target.recording = c.recording;
        target.productInfoApi = c.productInfoApi;
        target.ntFamily = c.ntFamily;
        RecorderSettings s = Sample();
        s.Controle = c.controle;
        ApplySettings(s, target);
        EXPECT_EQ(target.calls, c.expected) << c.name;
    }
}

TEST(ApplySettings, OnlyAnExactUpperCaseSMeansYes) {
    struct Case {
        const char* flag;
        bool raised;
    };
    // Only "S" counts. Lower case, longer words, an empty string and a leading space are all
    // false, so this flag is not trimmed the way Formato is.
    const Case cases[] = {{"S", true},  {"s", false}, {"Sim", false}, {"SIM", false},
                          {"N", false}, {"", false},  {" S", false}};
    for (const auto& c : cases) {
        test::RecordingTarget target;
        RecorderSettings s = Sample();
        s.Prioridade = c.flag;
        ApplySettings(s, target);
        const bool raised = std::find(target.calls.begin(), target.calls.end(),
                                      "RaiseOwnProcessPriority") != target.calls.end();
        EXPECT_EQ(raised, c.raised) << '"' << c.flag << '"';
        // FlagIsSet is checked directly as well, so the helper and the effect seen in
        // ApplySettings must agree.
        EXPECT_EQ(FlagIsSet(c.flag), c.raised) << '"' << c.flag << '"';
    }
}

// A malformed number ends the apply at the step that uses it: the steps
// before it have run, the ones after it have not.
TEST(ApplySettings, MalformedNumberStopsAtItsStep) {
    // A pointer to member lets one table break any of the string fields. The step at which each
    // field is converted is shown by stepsRun: Formato at 0, Placa at 1, TempoRec at 3, Controle
    // at 6.
    struct Case {
        std::string RecorderSettings::*field;
        const char* value;
        size_t stepsRun;  // how many of kAllSteps ran before the error
        const char* message;
    };
    const Case cases[] = {
        {&RecorderSettings::Formato, "abc", 0, "'abc' is not a valid integer value"},
        {&RecorderSettings::Formato, "", 0, "'' is not a valid integer value"},
        {&RecorderSettings::Placa, "x", 1, "'x' is not a valid integer value"},
        {&RecorderSettings::TempoRec, "10 min", 3, "'10 min' is not a valid integer value"},
        {&RecorderSettings::TempoRec, "99999", 3,
         "'99999' is not a valid segment length (0 to 35791 minutes)"},
        {&RecorderSettings::TempoRec, "-5", 3,
         "'-5' is not a valid segment length (0 to 35791 minutes)"},
        {&RecorderSettings::Controle, "um", 6, "'um' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        test::RecordingTarget target;
        RecorderSettings s = Sample();
        // Only the field under test is replaced, so every other step still gets valid input.
        s.*c.field = c.value;
        try {
            ApplySettings(s, target);
            ADD_FAILURE() << "no error for '" << c.value << "'";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The expected log is the first stepsRun entries of kAllSteps; the cast to long makes the
        // iterator offset a signed type.
        const Calls ran(kAllSteps.begin(), kAllSteps.begin() + long(c.stepsRun));
        EXPECT_EQ(target.calls, ran) << c.value;
    }
}

TEST(ApplySettings, ErrorOfTheRaiseEndsTheApply) {
    test::RecordingTarget target;
    target.raiseFails = true;
    // The raise is logged before it throws. Six calls therefore appear and the input selection
    // never runs.
    EXPECT_THROW(ApplySettings(Sample(), target), Exception);
    const Calls ran(kAllSteps.begin(), kAllSteps.begin() + 6);
    EXPECT_EQ(target.calls, ran);
}

TEST(ApplySettings, SegmentLengthIsOnlyConvertedWhereItIsUsed) {
    // While recording step 4 is skipped, so a malformed TempoRec is not
    // reached; it fails at the next apply while stopped.
    test::RecordingTarget target;
    target.recording = true;
    RecorderSettings s = Sample();
    s.TempoRec = "abc";
    // No error is raised, and the last call logged shows the apply went on past the skipped
    // conversion.
    EXPECT_NO_THROW(ApplySettings(s, target));
    EXPECT_EQ(target.calls.back(), "TickRecordingInputCheckBox");
}

// A card unplugged since the settings were saved: every step still runs,
// on the first device, and one warning names the card afterwards.
TEST(ApplySettings, SavedCardThatIsGoneFallsBackToTheFirstAndWarnsOnce) {
    struct Case {
        const char* placa;
        int cards;
        bool recording;
        // These are only the card calls. While recording, ChooseDevices is absent and only
        // SelectSoundCard appears.
        Calls devices;  // the calls of steps 2 and 3
        const char* warning;
    };
    const Case cases[] = {
        {"4", 4, false, {"SelectSoundCard 0", "ChooseDevices 0 0"}, "A placa de som 4 "},
        // No card at all: starting the recording says so, not the settings.
        {"2", 0, false, {"SelectSoundCard 0", "ChooseDevices 0 0"}, nullptr},
        {"-3", 4, false, {"SelectSoundCard 0", "ChooseDevices 0 0"}, "A placa de som -3 "},
        {"9", 4, true, {"SelectSoundCard 0"}, "A placa de som 9 "},
        // Saved without a selection: the first device, nothing to say.
        {"-1", 4, false, {"SelectSoundCard 0", "ChooseDevices 0 0"}, nullptr},
        {"3", 4, false, {"SelectSoundCard 3", "ChooseDevices 3 3"}, nullptr},
    };
    for (const auto& c : cases) {
        test::RecordingTarget target;
        target.soundCards = c.cards;
        target.recording = c.recording;
        RecorderSettings s = Sample();
        s.Placa = c.placa;
        std::string warning;
        try {
            // The warning arrives as an exception only after the whole apply, so a stale card
            // never cuts the sequence short.
            ApplySettings(s, target);
        } catch (const ESettingsWarning& e) {
            warning = e.what();
        }
        if (c.warning) {
            // rfind with position 0 is a starts-with test on the message. The message must also
            // quote "Default", the name of the card used instead.
            EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << c.placa << ": " << warning;
            EXPECT_NE(warning.find("\"Default\""), std::string::npos) << warning;
        } else {
            EXPECT_EQ(warning, "") << c.placa;
        }
        // The expected log is rebuilt from parts: the encoder call, the case's card calls,
        // SetSegmentInterval only when stopped, then the priority and input calls.
        Calls expected = {"ApplyEncoderFormat 128 \"128\""};
        expected.insert(expected.end(), c.devices.begin(), c.devices.end());
        if (!c.recording) expected.push_back("SetSegmentInterval 900000");
        expected.insert(expected.end(), {"TickPriorityCheckBox", "RaiseOwnProcessPriority",
                                         "SelectRecordingInput 3", "TickRecordingInputCheckBox"});
        EXPECT_EQ(target.calls, expected) << c.placa;
    }
}

// The saved identity finds the card wherever the list now has it; without
// it the position decides, and a card that is gone is named in the warning.
TEST(ApplySettings, TheSavedCardIsFoundByItsIdentityFirst) {
    // Each identity is "id|display name". The warnings below quote the text after '|' for both the
    // missing card and the card used.
    const std::vector<std::string> cards = {"default|Default", "CARD=PCH,DEV=0|HDA Intel PCH",
                                            "CARD=USB,DEV=0|USB Audio CODEC"};
    struct Case {
        const char* name;
        std::string placa, placaId;
        bool recording;
        Calls devices;  // the calls of steps 2 and 3
        const char* warning;
    };
    const Case cases[] = {
        {"moved from 1 to 2",
         "1",
         "CARD=USB,DEV=0|USB Audio CODEC",
         false,
         {"SelectSoundCard 2", "ChooseDevices 2 2"},
         nullptr},
        {"renamed by the driver: the id decides",
         "0",
         "CARD=USB,DEV=0|USB Audio",
         false,
         {"SelectSoundCard 2", "ChooseDevices 2 2"},
         nullptr},
        {"a file from before identities",
         "1",
         "",
         false,
         {"SelectSoundCard 1", "ChooseDevices 1 1"},
         nullptr},
        {"while recording the device stays",
         "1",
         "CARD=USB,DEV=0|USB Audio CODEC",
         true,
         {"SelectSoundCard 2"},
         nullptr},
        {"gone: the saved position, named",
         "1",
         "CARD=Pro,DEV=0|Studio Pro",
         false,
         {"SelectSoundCard 1", "ChooseDevices 1 1"},
         "A placa de som \"Studio Pro\" das configurações não foi encontrada. A gravação usa "
         "a placa \"HDA Intel PCH\"."},
        {"gone, position past the list",
         "7",
         "CARD=Pro,DEV=0|Studio Pro",
         false,
         {"SelectSoundCard 0", "ChooseDevices 0 0"},
         "A placa de som \"Studio Pro\" das configurações não foi encontrada. A gravação usa "
         "a placa \"Default\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingTarget target;
        target.soundCards = int(cards.size());
        target.identities = cards;
        target.recording = c.recording;
        RecorderSettings s = Sample();
        s.Placa = c.placa;
        s.PlacaId = c.placaId;
        std::string warning;
        try {
            ApplySettings(s, target);
        } catch (const ESettingsWarning& e) {
            warning = e.what();
        }
        EXPECT_EQ(warning, c.warning ? c.warning : "");
        // This skips the encoder call at index 0 and takes as many calls as the case lists for the
        // card steps.
        const Calls steps(target.calls.begin() + 1, target.calls.begin() + 1 + c.devices.size());
        EXPECT_EQ(steps, c.devices);
        EXPECT_EQ(target.calls.back(), "TickRecordingInputCheckBox") << "every step ran";
    }
}

TEST(SegmentIntervalMs, LongestSegmentStillFitsWithoutWrapping) {
    EXPECT_EQ(SegmentIntervalMs("0"), 0);
    EXPECT_EQ(SegmentIntervalMs("10"), 600000);
    // 35791 × 60000 = 2147460000, just under the 32-bit maximum 2147483647; 35792 × 60000 =
    // 2147520000 is over it.
    EXPECT_EQ(SegmentIntervalMs("35791"), 2147460000);
    // 35792 minutes would wrap a 32-bit interval to a negative number.
    EXPECT_THROW(SegmentIntervalMs("35792"), EConvertError);
    // The largest 32-bit value itself is rejected too, by the minute range rather than by a parse
    // error.
    EXPECT_THROW(SegmentIntervalMs("2147483647"), EConvertError);
}

TEST(EncoderFormat, BitrateAndBannerFromTheSetting) {
    struct Case {
        const char* formato;
        int bitrateIndex, kbps;
        const char* banner;
    };
    const Case cases[] = {
        {"0", 1, 40, "32"},   // shown as 32, encoded at 40
        {"00", 0, 32, "32"},  // converts to 0 but is not the text "0"
        {"1", 1, 40, "40"},     {"4", 4, 64, "64"}, {"7", 7, 112, "112"}, {"13", 13, 320, "320"},
        {" 9 ", 9, 160, "160"}, {"14", 4, 64, ""},  // unknown index: empty banner, default bitrate
        {"-1", 4, 64, ""},
    };
    for (const auto& c : cases) {
        const EncoderFormatChoice f = EncoderFormatFromSetting(c.formato);
        EXPECT_EQ(f.bitrateIndex, c.bitrateIndex) << c.formato;
        EXPECT_EQ(f.bitrateKbps, c.kbps) << c.formato;
        EXPECT_EQ(f.bannerNumber, c.banner) << c.formato;
    }
    // The second argument selects Stereo or Mono. An empty banner number leaves two spaces between
    // "MP3:" and "Kbps".
    EXPECT_EQ(EncoderFormatBanner(EncoderFormatFromSetting("4"), true),
              "                    MP3: 64 Kbps, Stereo");
    EXPECT_EQ(EncoderFormatBanner(EncoderFormatFromSetting("14"), false),
              "                    MP3:  Kbps, Mono");
}

TEST(PlatformGeneration, LinuxShowsTheCardControlsAndCanRaisePriority) {
    // On this build the product-info API is absent and raising the priority is supported, which is
    // what the Minimal target's result depends on.
    EXPECT_FALSE(HasProductInfoApi());
    EXPECT_TRUE(PlatformSupportsPriorityRaise());
    // A target that does not override the flags follows the platform.
    struct Minimal : test::RecordingTarget {
        // Forwarding to the SettingsTarget base versions replaces the recording target's overrides
        // with the platform's own answers.
        bool HasProductInfoApi() const override { return SettingsTarget::HasProductInfoApi(); }
        bool IsNTFamily() const override { return SettingsTarget::IsNTFamily(); }
    } target;
    ApplySettings(Sample(), target);
    // The full log, with "ChooseDevices 2 2" and both priority calls, shows the base flags keep
    // the saved card and allow the priority steps.
    EXPECT_EQ(target.calls, kAllSteps);
}

}  // namespace
}  // namespace zt
