// The sound card from the window: the card list and its mixer, the input
// list, the knobs and the monitor switch, on a fake ALSA card (its controls
// kept by a real ALSA control plugin) behind the real ALSA mixer back end.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <map>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/MixerWindowTest.h"
#include "audio/capture/WaveInTestSupport.h"
#include "mixer/ui/MixerCheckBox.h"
#include "mixer/ui/MixerWheel.h"
#include "platform/EventLog.h"
#include "platform/Paths.h"
#include "support/AlsaFixture.h"
#include "support/Renders.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt {
namespace {

using test::AlsaCardVariant;
using test::CardPcm;
using test::Items;
using test::kCD;
using test::kLine;
using test::kMic;
using test::MainWindowMixerTest;
using test::RunUntil;

TEST_F(MainWindowMixerTest, TheOperatorsChoicesReachTheCardAndNothingElse) {
    // A first start (a new cfg.ini) leaves the card's input where the
    // station set it, and the list shows it.
    TFrmGravar& w = Create();
    EXPECT_EQ(w.Settings().Controle, "-1");
    EXPECT_EQ(Items(w.CardList()), QStringList{"Default"});
    EXPECT_EQ(Items(w.InputList()), (QStringList{"CD", "Line", "Mic"})) << "line-type order";
    EXPECT_EQ(w.InputList()->currentText(), "Mic");
    EXPECT_EQ(Card()["Input Source"], std::vector<long>{kMic});
    EXPECT_TRUE(Boxes().empty());

    Choose(w.InputList(), "Line");
    EXPECT_EQ(Card()["Input Source"], std::vector<long>{kLine});
    EXPECT_TRUE(w.RecordingInputBox().Checked());

    // The knobs follow the chosen input: its recording level and its
    // monitor level, 0..31 on this card.
    TMMMixerWheel& recording = w.RecordingKnob();
    TMMMixerWheel& monitor = w.MonitorKnob();
    ASSERT_TRUE(recording.isEnabled());
    ASSERT_TRUE(monitor.isEnabled());
    EXPECT_EQ(recording.Maximum(), 31);
    EXPECT_EQ(recording.Value(), 20);
    recording.SetValue(7);
    monitor.SetValue(30);
    test::AlsaCardState card = Card();
    EXPECT_EQ(card["Line Capture Volume"], (std::vector<long>{7, 7})) << "both channels";
    EXPECT_EQ(card["Line Playback Volume"], (std::vector<long>{30, 30}));
    EXPECT_EQ(card["CD Capture Volume"], (std::vector<long>{20, 20}));
    EXPECT_EQ(card["Master Playback Volume"], (std::vector<long>{20, 20}));

    // "Desativar retorno" mutes the input's monitor path, nothing else.
    TMMMixerCheckBox& mute = w.MonitorMute();
    ASSERT_TRUE(mute.isEnabled());
    EXPECT_FALSE(mute.Checked());
    mute.click();
    card = Card();
    EXPECT_EQ(card["Line Playback Switch"], (std::vector<long>{0, 0}));
    EXPECT_EQ(card["Line Capture Switch"], (std::vector<long>{1, 1}));
    EXPECT_EQ(card["Line Capture Volume"], (std::vector<long>{7, 7}));
    EXPECT_EQ(card["Master Playback Switch"], (std::vector<long>{1, 1}));
    EXPECT_EQ(card["Input Source"], std::vector<long>{kLine});

    // Choosing the input already selected changes nothing.
    Choose(w.InputList(), "Line");
    EXPECT_EQ(Card(), card);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainWindowMixerTest, AnotherProgramsChangesReachTheKnobAndTheSwitch) {
    TFrmGravar& w = Create({{"Controle", "1"}});  // Line
    ASSERT_EQ(w.InputList()->currentText(), "Line");
    ASSERT_EQ(w.RecordingKnob().Value(), 20);

    // Another program (another handle on the card) moves the level and
    // mutes the monitor; the window learns it from the card's events.
    ASSERT_EQ(fx_->SetCardValue("zt_card", "Line Capture Volume", {25, 25}), 0);
    EXPECT_TRUE(RunUntil([&] { return w.RecordingKnob().Value() == 25; }));
    ASSERT_EQ(fx_->SetCardValue("zt_card", "Line Playback Switch", {0, 0}), 0);
    EXPECT_TRUE(RunUntil([&] { return w.MonitorMute().Checked(); }));
    // Nothing was written back: the card holds what the other program set.
    EXPECT_EQ(Card()["Line Capture Volume"], (std::vector<long>{25, 25}));
}

TEST_F(MainWindowMixerTest, TheSavedInputAtStartUp) {
    struct Case {
        const char* controle;
        int index;         // in the input list afterwards
        long inputSource;  // on the card afterwards
    };
    const Case cases[] = {
        {"1", 1, kLine},
        {"2", 2, kMic},
        {"0", 0, kCD},
        // None chosen: the card keeps its own choice, which the list shows.
        {"-1", 2, kMic},
        // Past the list (the card offers fewer inputs now): the card's
        // inputs untouched, nothing to say.
        {"7", 2, kMic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controle);
        window_.reset();
        ASSERT_EQ(fx_->SetCardValue("zt_card", "Input Source", {kMic}), 0);
        TFrmGravar& w = Create({{"Controle", c.controle}});
        EXPECT_EQ(w.InputList()->currentIndex(), c.index);
        EXPECT_EQ(Card()["Input Source"], std::vector<long>{c.inputSource});
        EXPECT_TRUE(Boxes().empty());
    }
}

class MainWindowMixerCardsTest : public MainWindowMixerTest {
protected:
    MainWindowMixerCardsTest()
        : MainWindowMixerTest({CardPcm("zt_card", AlsaCardVariant::Full, "Fake Card"),
                               CardPcm("zt_usb", AlsaCardVariant::NoSelector, "USB Card"),
                               CardPcm("zt_omnia", AlsaCardVariant::Full, "OmniaAX")}) {}
    // The capture devices as a station's machine lists them.
    std::vector<AlsaPcmDevice> Devices() const {
        return {{"zt_card", "Fake Card"}, {"zt_usb", "USB Card"}, {"zt_omnia", "OmniaAX"}};
    }
};

TEST_F(MainWindowMixerCardsTest, ChoosingACardSwitchesTheMixerAndGravarTheRecorder) {
    TFrmGravar& w = Create({}, Devices());
    EXPECT_EQ(Items(w.CardList()), (QStringList{"Fake Card", "USB Card", "OmniaAX"}));
    EXPECT_EQ(w.Mixer().DeviceId(), 0);

    // A card without a recording selector lists its inputs by their own
    // names; they cannot be selected on the card, only their levels set.
    Choose(w.CardList(), "USB Card");
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    EXPECT_EQ(Items(w.InputList()), (QStringList{"CD", "Line", "Mic"}));
    EXPECT_EQ(w.InputList()->currentIndex(), -1);
    EXPECT_FALSE(w.RecordingInputBox().isEnabled());
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 0) << "the recorder changes card when saved";
    Choose(w.InputList(), "Mic");
    ASSERT_TRUE(w.RecordingKnob().isEnabled());
    w.RecordingKnob().SetValue(3);
    EXPECT_EQ(Card("zt_usb")["Mic Capture Volume"], std::vector<long>{3});
    EXPECT_EQ(Card("zt_card")["Mic Capture Volume"], std::vector<long>{20});

    // "OmniaAX" drives its own inputs: its mixer is left alone.
    Choose(w.CardList(), "OmniaAX");
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    EXPECT_EQ(w.InputList()->currentText(), "Mic");

    w.findChild<QAbstractButton*>("BConfig")->click();
    Choose(w.CardList(), "USB Card");
    Choose(w.InputList(), "Line");
    w.findChild<QPushButton*>("BGravaConfig")->click();
    const std::string cfg = test::ReadFileBytes(exeDir_.file("cfg.ini"));
    EXPECT_NE(cfg.find("Placa=1\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("Controle=1\n"), std::string::npos) << cfg;
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 1);
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    EXPECT_EQ(w.InputList()->currentText(), "Line");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainWindowMixerCardsTest, ASavedCardThatIsGoneRecordsFromTheFirstWithOneWarning) {
    TFrmGravar& w = Create({{"Placa", "5"}, {"AutoGravar", "S"}, {"Controle", "0"}}, Devices());
    ASSERT_TRUE(RunUntil([&] { return w.IsRecording(); }, std::chrono::seconds(5)));
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 0);
    EXPECT_EQ(w.Mixer().DeviceId(), 0);
    EXPECT_EQ(w.CardList()->currentIndex(), 0);
    // The saved input was still applied, on the first card.
    EXPECT_EQ(Card()["Input Source"], std::vector<long>{kCD});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, DialogKind::Warning);
    EXPECT_NE(Boxes()[0].find("A placa de som 5 "), std::string::npos) << Boxes()[0];
}

// A desktop's default device through its sound server shows only the
// server's "Master" and "Capture" levels.
class MainWindowServerTest : public MainWindowMixerTest {
protected:
    MainWindowServerTest()
        : MainWindowMixerTest({CardPcm("zt_card", AlsaCardVariant::Server, "Sound Server")}) {}
};

TEST_F(MainWindowServerTest, TheCaptureLevelIsTheRecordingKnobAndNeverTheMonitor) {
    TFrmGravar& w = Create({{"Controle", "0"}});
    EXPECT_EQ(Items(w.InputList()), QStringList{"Capture"});
    EXPECT_EQ(w.InputList()->currentIndex(), 0);
    ASSERT_TRUE(w.RecordingKnob().isEnabled());
    // Turning down or muting "the monitor" must never silence the
    // recording: there is no monitor path here.
    EXPECT_FALSE(w.MonitorKnob().isEnabled());
    EXPECT_FALSE(w.MonitorMute().isEnabled());
    w.RecordingKnob().SetValue(12);
    w.MonitorMute().click();
    test::AlsaCardState card = Card();
    EXPECT_EQ(card["Capture Volume"], (std::vector<long>{12, 12}));
    EXPECT_EQ(card["Capture Switch"], (std::vector<long>{1, 1}));
    EXPECT_EQ(card["Master Playback Volume"], (std::vector<long>{20, 20}));
    EXPECT_TRUE(Boxes().empty());
}

class MainWindowNoMixerTest : public MainWindowMixerTest {
protected:
    // A capture device without a mixer (its control device cannot be
    // opened).
    MainWindowNoMixerTest() : MainWindowMixerTest({test::AlsaFixturePcm{}}) {}
};

TEST_F(MainWindowNoMixerTest, AMixerThatCannotBeOpenedLeavesTheControlsOffAndRecordingOn) {
    TFrmGravar& w = Create({{"AutoGravar", "S"}, {"Controle", "1"}});
    EXPECT_EQ(Items(w.CardList()), QStringList{"Default"});
    EXPECT_EQ(w.InputList()->count(), 0);
    EXPECT_FALSE(w.RecordingKnob().isEnabled());
    EXPECT_FALSE(w.MonitorKnob().isEnabled());
    EXPECT_FALSE(w.MonitorMute().isEnabled());
    ASSERT_TRUE(RunUntil([&] { return w.IsRecording(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(Boxes().empty());
}

// The common onboard layout: one "Capture" gain stage and switch behind an
// "Input Source" selector whose items have no elements of their own, and
// outputs whose names look like inputs ("Line Out").
class MainWindowHdaTest : public MainWindowMixerTest {
protected:
    MainWindowHdaTest()
        : MainWindowMixerTest({CardPcm("zt_card", AlsaCardVariant::Hda, "HDA Intel PCH")}) {}
    // The selector's items on the card: "Front Mic", "Rear Mic", "Line".
    static constexpr long kFrontMic = 0, kRearMic = 1, kHdaLine = 2;
};

TEST_F(MainWindowHdaTest, EveryInputByItsNameTheGainOnTheKnobAndNoOutputAsMonitor) {
    TFrmGravar& w = Create();
    // Each item is its own entry (both microphones), by kind of input.
    EXPECT_EQ(Items(w.InputList()), (QStringList{"Line", "Front Mic", "Rear Mic"}));
    EXPECT_EQ(w.InputList()->currentText(), "Rear Mic") << "what the card records now";
    EXPECT_EQ(Card()["Input Source"], std::vector<long>{kRearMic});

    struct Case {
        const char* input;
        long item;
    };
    for (const Case& c :
         {Case{"Line", kHdaLine}, Case{"Front Mic", kFrontMic}, Case{"Rear Mic", kRearMic}}) {
        SCOPED_TRACE(c.input);
        Choose(w.InputList(), c.input);
        EXPECT_EQ(Card()["Input Source"], std::vector<long>{c.item});
        // The inputs have no level of their own: the knob is the gain.
        ASSERT_TRUE(w.RecordingKnob().isEnabled());
        w.RecordingKnob().SetValue(int(9 + c.item));
        EXPECT_EQ(Card()["Capture Volume"], (std::vector<long>{9 + c.item, 9 + c.item}));
        // No playback element carries the input's name: no monitor controls,
        // and no output is taken for one.
        EXPECT_FALSE(w.MonitorKnob().isEnabled());
        EXPECT_FALSE(w.MonitorMute().isEnabled());
    }
    test::AlsaCardState card = Card();
    for (const char* output : {"Line Out", "Headphone", "Speaker", "Master"}) {
        EXPECT_EQ(card[std::string(output) + " Playback Volume"], (std::vector<long>{20, 20}))
            << output;
        EXPECT_EQ(card[std::string(output) + " Playback Switch"], (std::vector<long>{1, 1}))
            << output;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainWindowHdaTest, ACaptureSwitchedOffIsShownAndReportedOncePerIncident) {
    struct LogHere {
        explicit LogHere(const std::string& path) { SetEventLogPath(path); }
        ~LogHere() { SetEventLogPath(""); }
    } log(exeDir_.file(kEventLogName));
    TFrmGravar& w = Create({{"Controle", "0"}});  // Line
    ASSERT_TRUE(w.CaptureOffLabel()->isHidden());
    const auto warnings = [&] {
        int count = 0;
        for (const auto& shown : dialogs_.shown) count += shown.kind == DialogKind::Warning;
        return count;
    };

    // Another program switches the capture off: the recording would be
    // silent.
    ASSERT_EQ(fx_->SetCardValue("zt_card", "Capture Switch", {0, 0}), 0);
    ASSERT_TRUE(RunUntil([&] { return !w.CaptureOffLabel()->isHidden(); }));
    ASSERT_TRUE(RunUntil([&] { return warnings() == 1; }));
    w.show();
    w.findChild<QAbstractButton*>("BConfig")->click();
    QCoreApplication::processEvents();
    w.findChild<QScrollArea*>("FundoConfig")->ensureWidgetVisible(w.CaptureOffLabel());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.CaptureOffLabel()->isVisible());
    test::SaveRender(w.grab().toImage(), "main_window_capture_off");
    const std::string text = Boxes().back();
    EXPECT_NE(text.find("\"Default\""), std::string::npos) << text;  // the card as listed
    EXPECT_NE(text.find("\"Line\""), std::string::npos) << text;
    EXPECT_NE(test::ReadFileBytes(exeDir_.file(kEventLogName)).find(text), std::string::npos);

    // More changes during the same incident tell nobody again.
    ASSERT_EQ(fx_->SetCardValue("zt_card", "Capture Volume", {5, 5}), 0);
    ASSERT_TRUE(RunUntil([&] { return w.RecordingKnob().Value() == 5; }));
    Choose(w.InputList(), "Line");
    QCoreApplication::processEvents();
    EXPECT_EQ(warnings(), 1);

    // Switched on: the warning goes; off again is a new incident.
    ASSERT_EQ(fx_->SetCardValue("zt_card", "Capture Switch", {1, 1}), 0);
    ASSERT_TRUE(RunUntil([&] { return w.CaptureOffLabel()->isHidden(); }));
    ASSERT_EQ(fx_->SetCardValue("zt_card", "Capture Switch", {0, 0}), 0);
    ASSERT_TRUE(RunUntil([&] { return warnings() == 2; }));
}

TEST_F(MainWindowMixerTest, SettingsPanelShownInsteadOfTheDisplays) {
    TFrmGravar& w = Create({{"Controle", "1"}});
    w.show();
    QWidget* status = w.findChild<QWidget*>("PEqualizadores");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(w.ConfigPanel()->isVisible());
    w.findChild<QAbstractButton*>("BConfig")->click();
    EXPECT_TRUE(w.ConfigPanel()->isVisible());
    EXPECT_FALSE(status->isVisible());
    QCoreApplication::processEvents();
    test::SaveRender(w.grab().toImage(), "main_window_settings");
    w.findChild<QPushButton*>("BVoltarConfig")->click();
    EXPECT_FALSE(w.ConfigPanel()->isVisible());
    EXPECT_TRUE(status->isVisible());
}

TEST_F(MainWindowMixerTest, DefinirControlesWithoutASoundSettingsProgramSaysWhatItLookedFor) {
    TFrmGravar& w = Create();
    // No program on PATH, a GNOME desktop.
    test::TempDir emptyBin;
    struct Environment {
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::optional<std::string> desktop =
            std::getenv("XDG_CURRENT_DESKTOP")
                ? std::optional<std::string>(std::getenv("XDG_CURRENT_DESKTOP"))
                : std::nullopt;
        ~Environment() {
            setenv("PATH", path.c_str(), 1);
            if (desktop)
                setenv("XDG_CURRENT_DESKTOP", desktop->c_str(), 1);
            else
                unsetenv("XDG_CURRENT_DESKTOP");
        }
    } restore;
    setenv("PATH", emptyBin.dir().c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);

    w.findChild<QPushButton*>("BDefinirControles")->click();
    EXPECT_EQ(dialogs_.shown,
              (std::vector<test::ShownDialog>{
                  {DialogKind::Information,
                   "Nenhum programa de configuração de som foi encontrado (procurados: "
                   "pavucontrol, gnome-control-center, systemsettings, cinnamon-settings, "
                   "mate-volume-control, pavucontrol-qt, xfce4-mixer)."}}));
}

}  // namespace
}  // namespace zt
