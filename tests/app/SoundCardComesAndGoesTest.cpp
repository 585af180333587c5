// The window with a sound card that comes and goes, as a USB card does: not
// there when the program starts (slower than the desktop at boot), plugged
// in later, pulled out while recording and put back. Each incident is shown
// once, the window and the tray say why nothing is recorded meanwhile, and
// recording resumes on its own within the 5 s retry of the card's return.
// The incident's box then closes itself, and the alarm line keeps the
// incident with how long it lasted until the operator clicks it.
// The card is the clock test PCM behind ALSA's "default", found by the
// program's own device probe.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "audio/capture/WaveInTestSupport.h"
#include "platform/EventLog.h"
#include "platform/Paths.h"
#include "support/AlsaFixture.h"
#include "support/ClockSignal.h"
#include "support/Renders.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "update/StartupUpdateCheck.h"
#include "update/VersionInfo.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::RunUntil;

// A retry every 5 s, and slack for a loaded machine.
constexpr auto kResumeWithin = std::chrono::milliseconds(RecordingSession::kCaptureRetryMs + 3000);

class SoundCardComesAndGoesTest : public ::testing::Test {
protected:
    SoundCardComesAndGoesTest() : fx_({test::ClockPcm("zt_capture", 44100)}) {
        SetExecutableDirOverride(exeDir_.dir());
    }
    ~SoundCardComesAndGoesTest() override {
        window_.reset();
        SetExecutableDirOverride("");
    }

    TFrmGravar& Create() {
        MainWindowServices services;
        services.watchSignals = false;
        services.terminate = [] {};
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        return *window_;
    }
    bool Shown(const char* name) {
        auto* widget = window_->findChild<QWidget*>(name);
        return widget && !widget->isHidden();
    }
    std::string AlarmText() {
        auto* label = window_->findChild<QLabel*>("LAlarme");
        return label ? label->text().toStdString() : std::string();
    }
    // The alarm line keeps a healed incident: when it began, when it ended,
    // how long it lasted ("hh:nn:ss") and what it was; and offers the
    // click that clears it.
    void ExpectHealedIncidentShown(const std::string& what) {
        EXPECT_TRUE(Shown("LAlarme"));
        const std::string text = AlarmText();
        EXPECT_NE(text.find(what), std::string::npos) << text;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(De \d\d/\d\d/\d{4} \d\d:\d\d:\d\d a \d\d:\d\d:\d\d )"
                             R"(\(00:00:(0[1-9]|[1-5]\d)\): )")))
            << text;
        EXPECT_NE(text.find("Clique aqui"), std::string::npos) << text;
    }
    void ClickAlarmLine() { QTest::mouseClick(window_->AlarmLine(), Qt::LeftButton); }
    std::string Audio() const { return exeDir_.dir() + "Audio"; }
    void WaitForAudio() {
        ASSERT_TRUE(RunUntil([&] {
            const std::string path = window_->Session().InProgressPath();
            std::error_code ec;
            return !path.empty() && fs::file_size(path, ec) > 4000 && !ec;
        }));
    }

    test::TempDir exeDir_;
    test::AlsaFixture fx_;
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<TFrmGravar> window_;
};

TEST_F(SoundCardComesAndGoesTest, ACardLateAtStartUpAndOneUnpluggedWhileRecordingBothResume) {
    fx_.Unplug("zt_capture");
    TFrmGravar& w = Create();
    EXPECT_EQ(w.WaveIn().NumDevs(), 0);

    // The automatic start finds no card: one box, then the alarm.
    ASSERT_TRUE(RunUntil([&] { return !dialogs_.shown.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(dialogs_.shown[0].kind, DialogKind::Error);
    EXPECT_FALSE(w.IsRecording());
    EXPECT_TRUE(Shown("BStop")) << "recording is still wanted";
    EXPECT_TRUE(Shown("LAlarme"));
    EXPECT_NE(AlarmText().find(dialogs_.shown[0].text), std::string::npos) << AlarmText();
    EXPECT_TRUE(w.Tray().AlarmShown());
    EXPECT_NE(w.Tray().Tray()->toolTip().toStdString().find("Não está gravando"),
              std::string::npos);
    w.show();
    test::SaveRender(w.grab().toImage(), "main_window_no_card");

    // Plugged in: the next retry finds it in the list and records.
    fx_.Replug("zt_capture");
    ASSERT_TRUE(RunUntil([&] { return w.IsRecording(); }, kResumeWithin));
    EXPECT_EQ(w.WaveIn().NumDevs(), 1);
    EXPECT_FALSE(w.Tray().AlarmShown());
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    // Its box closed itself; the alarm line keeps the incident until clicked.
    EXPECT_EQ(dialogs_.closed, std::vector<std::string>{dialogs_.shown[0].text});
    ExpectHealedIncidentShown(dialogs_.shown[0].text);
    test::SaveRender(w.grab().toImage(), "main_window_incident_healed");
    ClickAlarmLine();
    EXPECT_FALSE(Shown("LAlarme")) << AlarmText();
    WaitForAudio();

    // Pulled out while recording: a new incident, shown once; the segment
    // that was running is finished with what it holds.
    fx_.Unplug("zt_capture");
    ASSERT_TRUE(
        RunUntil([&] { return !w.IsRecording() && Shown("LAlarme"); }, std::chrono::seconds(10)));
    ASSERT_TRUE(RunUntil([&] { return dialogs_.shown.size() == 2; }));
    EXPECT_NE(dialogs_.shown[1].text.find("No such device"), std::string::npos)
        << dialogs_.shown[1].text;
    EXPECT_NE(AlarmText().find("No such device"), std::string::npos) << AlarmText();
    w.Session().WaitForFileWork();
    std::vector<std::string> names = test::FileNames(Audio());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(test::IsFinalName(names[0])) << names[0];

    // Put back: recording resumes in a new segment, with no further box.
    fx_.Replug("zt_capture");
    ASSERT_TRUE(RunUntil([&] { return w.IsRecording(); }, kResumeWithin));
    ASSERT_EQ(dialogs_.closed.size(), 2u);
    EXPECT_EQ(dialogs_.closed[1], dialogs_.shown[1].text);
    ExpectHealedIncidentShown(dialogs_.shown[1].text);
    WaitForAudio();
    w.Session().Stop();
    w.Session().WaitForFileWork();
    EXPECT_EQ(dialogs_.shown.size(), 2u);
    // Unacknowledged, it outlasts the recording; a click clears it.
    ExpectHealedIncidentShown(dialogs_.shown[1].text);
    ClickAlarmLine();
    EXPECT_FALSE(Shown("LAlarme")) << AlarmText();

    names = test::FileNames(Audio());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
        EXPECT_TRUE(test::IsFinalName(name)) << name;
        const test::DecodedMp3 decoded = test::DecodeMp3WithMpg123Program(Audio() + "/" + name);
        EXPECT_TRUE(decoded.ok) << name << ": " << decoded.error;
        EXPECT_GT(decoded.Frames(), 0u) << name;
    }
}

// A text as a regular expression that matches exactly it.
std::string Literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The event log of one whole run, line by line: the program starts, the
// operator records, a segment is cut, the card is pulled out and put back,
// the settings are changed, the operator stops and closes the program.
// Every event has its line, in order, in the operator's language; an
// interruption tells its cause, and when it ends how long nothing was
// recorded.
TEST_F(SoundCardComesAndGoesTest, TheEventLogTellsAWholeRunLineByLine) {
    test::WriteSettings(exeDir_.dir(), {{"AutoGravar", "N"}, {"DiasRec", "30"}});
    const std::string logPath = exeDir_.file(kEventLogName);
    test::EventLogHere log(logPath);
    // The update service answers that there is nothing new.
    test::TestHttpServer service;
    service.SetDefault({test::TestHttpServer::WaitRequest(),
                        test::TestHttpServer::Send(test::HttpReply("200 OK", "", "nada"))});
    ::setenv("ZT_UPDATE_BASE_URL", service.Url("/").c_str(), 1);
    TFrmGravar& w = Create();
    ::unsetenv("ZT_UPDATE_BASE_URL");
    ASSERT_NE(w.UpdateCheck(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return w.UpdateCheck()->Finished(); }));

    w.StartByOperator();
    WaitForAudio();
    w.Session().RotateSegment();  // the cut
    ASSERT_TRUE(RunUntil([&] { return w.Session().FinishedSegments() == 1; }));
    const std::string first = w.Session().LastFinish().finalPath;
    WaitForAudio();

    fx_.Unplug("zt_capture");
    ASSERT_TRUE(RunUntil([&] { return w.Session().WaitingForCapture(); }));
    // The interrupted segment is finished with what it holds.
    ASSERT_TRUE(RunUntil([&] { return w.Session().FinishedSegments() == 2; }));
    const std::string second = w.Session().LastFinish().finalPath;
    w.Session().RetryCapture();  // still out
    fx_.Replug("zt_capture");
    w.Session().RetryCapture();
    ASSERT_TRUE(w.IsRecording());
    const std::string third = w.Session().InProgressPath();
    WaitForAudio();

    window_->findChild<QAbstractButton*>("BConfig")->click();
    window_->findChild<QLineEdit*>("DiasGravar")->setText("60");
    window_->findChild<QAbstractButton*>("BGravaConfig")->click();

    dialogs_.answers.push_back(true);  // Yes, stop
    w.StopOnRequest();
    ASSERT_TRUE(RunUntil([&] { return w.Session().FinishedSegments() == 3; }));
    const std::string last = w.Session().LastFinish().finalPath;
    w.close();
    window_.reset();

    const std::string length = R"(\(00:00:\d\d\)\.)";
    const std::string version = Literal(FileVersionText());
    const std::string noMixer = "Mixer da placa de som: No such device";  // the fixture has none
    const std::vector<std::string> expected = {
        noMixer,
        noMixer,
        "Zelta Tresona " + version + " iniciado\\.",
        Literal("Verificação de atualização: nenhuma atualização disponível (versão ") + version +
            "\\)\\.",
        "Gravação iniciada pelo operador\\.",
        "Segmento finalizado: \"" + Literal(first) + "\" " + length,
        Literal("Gravação interrompida: A captura da placa de som falhou: No such device. Nova "
                "tentativa a cada 5 segundos."),
        "Segmento finalizado: \"" + Literal(second) + "\" " + length,
        // The retry finds the card gone from the list: the cause changes.
        Literal("A lista de placas de som mudou: 0 dispositivo(s) de gravação."),
        Literal("Gravação interrompida: No wave audio recording device found. Nova tentativa a "
                "cada 5 segundos."),
        Literal("A lista de placas de som mudou: 1 dispositivo(s) de gravação."),
        noMixer,
        noMixer,
        "Gravação retomada em \"" + Literal(third) + "\"; ficou 00:00:0\\d sem gravar\\.",
        Literal("Configurações gravadas: [Geral] PlacaId: \"\" → \"default|Default\"; [Geral] "
                "DiasRec: \"30\" → \"60\"."),
        noMixer,
        "Gravação parada pelo operador\\.",
        "Segmento finalizado: \"" + Literal(last) + "\" " + length,
        "Zelta Tresona " + version + " encerrado\\.",
    };
    const std::vector<std::string> lines = test::EventLogTexts(logPath);
    for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        const std::string line = i < lines.size() ? lines[i] : "(none)";
        const std::string pattern = i < expected.size() ? expected[i] : "(none)";
        EXPECT_TRUE(std::regex_match(line, std::regex(pattern)))
            << "line " << i + 1 << ": " << line << "\n  expected: " << pattern;
    }
}

}  // namespace
}  // namespace zt
