// The recorder raising its own priority when its settings are applied: its
// own process (by its pid, never another of its name) lowered in nice
// value, every capture thread of the window put on real-time scheduling,
// through RealtimeKit when the limits refuse, and a raise that fails or gets
// nothing at all reported once without holding anything up. A kernel and a
// RealtimeKit of the test's making stand in for the real ones, so nothing
// is raised for real.

#include <gtest/gtest.h>
#include <sched.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <map>

#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "audio/capture/WaveInTestSupport.h"
#include "mixer/ui/MixerCheckBox.h"
#include "platform/AudioThreadPriority.h"
#include "platform/EventLog.h"
#include "platform/Paths.h"
#include "platform/ResStrings.h"
#include "priority/FakeRealtimeKit.h"
#include "priority/OwnProcessPriority.h"
#include "priority/PriorityFakes.h"
#include "priority/PriorityRaise.h"
#include "priority/TFrmPrioridade.h"
#include "support/AlsaFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt {
namespace {

// Another process of the recorder's name, which is never the one raised.
constexpr pid_t kNamesake = 4242;
// The fake card's input source items.
constexpr long kLine = 0, kMic = 1;

class MainWindowPriorityTest : public ::testing::Test {
protected:
    // A fake card, so that the apply's later step (the recording input)
    // leaves a trace on the card.
    MainWindowPriorityTest()
        : fx_({test::CardPcm("zt_card", test::AlsaCardVariant::Full, "Fake Card")}) {
        SetExecutableDirOverride(exeDir_.dir());
        procTree_.Add(1, "systemd");
        procTree_.Add(kNamesake, "ZeltaTresona");
        procTree_.Add(5000, "pipewire");
        kernel_.processes[1] = {};
        kernel_.processes[kNamesake] = {};
        kernel_.processes[5000] = {};
        kernel_.processes[getpid()] = {};
    }
    ~MainWindowPriorityTest() override {
        window_.reset();
        SetExecutableDirOverride("");
    }

    TFrmGravar& Create(const std::map<std::string, std::string>& settings,
                       const std::string& realtimeKitBus = {}) {
        std::map<std::string, std::string> all = settings;
        all["AutoGravar"] = "N";
        test::WriteSettings(exeDir_.dir(), all);
        MainWindowServices services;
        services.watchSignals = false;
        services.procRoot = procTree_.root();
        services.prioritySystem = &kernel_;
        services.realtimeKitBus = realtimeKitBus;
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        return *window_;
    }

    // Records a moment and stops, so that a capture thread has started and
    // ended (its end orders its calls before the test reads them).
    void RecordBriefly(TFrmGravar& w) {
        w.StartByOperator();
        ASSERT_TRUE(test::RunUntil([&] { return w.IsRecording(); }));
        w.Session().Stop();
        w.Session().WaitForFileWork();
    }

    // Runs what is already posted: the main-thread queue's turn, then the
    // box it hands on to the event loop's next turn.
    static void RunPosted() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs_.shown) texts.push_back(shown.text);
        return texts;
    }

    bool CaptureThreadMadeRealtime() const {
        return std::any_of(
            kernel_.schedulerCalls.begin(), kernel_.schedulerCalls.end(), [](const auto& call) {
                return (call.policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO && call.priority > 0;
            });
    }

    test::TempDir exeDir_;
    test::AlsaFixture fx_;
    test::ScriptedDialogs dialogs_;
    test::FakeProcTree procTree_;
    test::FakePrioritySystem kernel_;
    std::unique_ptr<TFrmGravar> window_;
};

TEST_F(MainWindowPriorityTest, WantedPriorityRaisesTheRecorderAndItsCaptureThreads) {
    kernel_.niceLimit = {40, 40};  // this user may go down to -20
    kernel_.rtprioLimit = {20, 20};
    TFrmGravar& w = Create({{"Prioridade", "S"}});

    EXPECT_TRUE(dialogs_.shown.empty()) << ::testing::PrintToString(Texts());
    EXPECT_TRUE(w.PriorityBox()->isChecked());
    EXPECT_EQ(kernel_.processes[getpid()].nice, -20);
    EXPECT_EQ(kernel_.processes[kNamesake].nice, 0);
    EXPECT_EQ(kernel_.processes[1].nice, 0);
    EXPECT_EQ(kernel_.processes[5000].nice, 0);

    // Capture threads start with each recording: each one is raised as it
    // starts, not only the one running when the settings were applied.
    RecordBriefly(w);
    ASSERT_TRUE(CaptureThreadMadeRealtime());
    const size_t afterFirst = kernel_.schedulerCalls.size();
    RecordBriefly(w);
    EXPECT_GT(kernel_.schedulerCalls.size(), afterFirst);

    // The window gone, later capture threads are left alone (the raiser
    // referred to the window's kernel).
    window_.reset();
    EXPECT_EQ(SetAudioThreadRaiser({}), 0);
}

TEST_F(MainWindowPriorityTest, PriorityNotWantedRaisesNothingAndTheBoxIsTakenOverOnlyBySaving) {
    kernel_.niceLimit = {40, 40};
    TFrmGravar& w = Create({{"Prioridade", "N"}});
    EXPECT_FALSE(w.PriorityBox()->isChecked());
    RecordBriefly(w);
    EXPECT_EQ(kernel_.processes[getpid()].nice, 0);
    EXPECT_TRUE(kernel_.schedulerCalls.empty());

    // This platform can raise a priority: the click is not refused, and
    // nothing is raised before the settings are saved.
    w.PriorityBox()->click();
    EXPECT_TRUE(w.PriorityBox()->isChecked());
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(kernel_.processes[getpid()].nice, 0);
}

TEST_F(MainWindowPriorityTest, ARefusedRaiseIsReportedOnceAndTheApplyGoesOn) {
    kernel_.refuseAll = true;      // a security policy refusing every nice value
    kernel_.niceLimit = {40, 40};  // there is something to gain
    ASSERT_EQ(fx_.SetCardValue("zt_card", "Input Source", {kMic}), 0);
    TFrmGravar& w = Create({{"Prioridade", "S"}, {"Controle", "1"}});
    // Shown once the event loop runs, not in the middle of creation.
    EXPECT_TRUE(dialogs_.shown.empty());
    ASSERT_TRUE(test::RunUntil([&] { return !dialogs_.shown.empty(); }));
    EXPECT_EQ(dialogs_.shown,
              (std::vector<test::ShownDialog>{
                  {DialogKind::Information, LoadResString(msg::PriorityChangeError)}}));
    EXPECT_EQ(kernel_.processes[getpid()].nice, 0);
    // The step after the raise ran: Controle 1 ("Line") reached the card.
    EXPECT_EQ(fx_.CardState("zt_card")["Input Source"], std::vector<long>{kLine});
    EXPECT_TRUE(w.RecordingInputBox().Checked());
    // And recording works, with no second word about the priority.
    RecordBriefly(w);
    RunPosted();
    EXPECT_EQ(dialogs_.shown.size(), 1u) << ::testing::PrintToString(Texts());
}

TEST_F(MainWindowPriorityTest, NothingRaisedIsToldOnceWithTheLimitsAndTheAdvice) {
    if (test::kBusThreadUnseen) GTEST_SKIP() << "bus thread not visible to the thread sanitizer";
    // A stock desktop without RealtimeKit (here without any bus at all):
    // both limits 0, the kernel refusing real-time.
    kernel_.schedulerError = EPERM;
    test::TempDir logDir;
    SetEventLogPath(logDir.file("events.log"));
    struct LogBack {
        ~LogBack() { SetEventLogPath(""); }
    } logBack;
    TFrmGravar& w = Create({{"Prioridade", "S"}}, "unix:path=" + logDir.file("no-bus"));

    // Nothing is known until a capture thread has tried.
    RunPosted();
    EXPECT_TRUE(dialogs_.shown.empty()) << ::testing::PrintToString(Texts());
    RecordBriefly(w);
    ASSERT_TRUE(test::RunUntil([&] { return !dialogs_.shown.empty(); }));
    ASSERT_EQ(dialogs_.shown.size(), 1u) << ::testing::PrintToString(Texts());
    EXPECT_EQ(dialogs_.shown[0].kind, DialogKind::Warning);
    // The built-in text around the reason: the limits found and the bus's
    // own words for a bus that is not there.
    const std::string text = dialogs_.shown[0].text;
    const std::string builtIn = kTextPrioridadeNaoElevada;
    const std::string before = builtIn.substr(0, builtIn.find("%s")) +
                               "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; RealtimeKit: "
                               "org.freedesktop.DBus.Error.";
    const std::string after = builtIn.substr(builtIn.find("%s") + 2);
    ASSERT_GT(text.size(), before.size() + after.size()) << text;
    EXPECT_EQ(text.substr(0, before.size()), before);
    EXPECT_EQ(text.substr(text.size() - after.size()), after);
    for (const char* advice :
         {"/etc/security/limits.d/", "@audio - rtprio 20", "@audio - nice -10"})
        EXPECT_NE(text.find(advice), std::string::npos) << advice;
    // The event log keeps it.
    EXPECT_NE(test::ReadFileBytes(logDir.file("events.log")).find(text), std::string::npos);

    // Later recordings and applies tell nothing more.
    const size_t tried = kernel_.schedulerCalls.size();
    RecordBriefly(w);
    w.RaiseOwnProcessPriority();
    RunPosted();
    EXPECT_GT(kernel_.schedulerCalls.size(), tried);
    EXPECT_EQ(dialogs_.shown.size(), 1u) << ::testing::PrintToString(Texts());
    window_.reset();
}

TEST_F(MainWindowPriorityTest, RealtimeKitMakesTheCaptureThreadRealtimeWhereTheLimitsRefuse) {
    if (test::kBusThreadUnseen) GTEST_SKIP() << "bus thread not visible to the thread sanitizer";
    test::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon could not be started";
    test::FakeRealtimeKit::Behaviour behaviour;
    behaviour.rttimeHardLimit = [this] { return kernel_.rttimeLimit.rlim_max; };
    test::FakeRealtimeKit realtimeKit(bus.Address(), behaviour);
    ASSERT_TRUE(realtimeKit.Registered());
    kernel_.schedulerError = EPERM;  // both limits 0
    TFrmGravar& w = Create({{"Prioridade", "S"}}, bus.Address());

    RecordBriefly(w);
    // The capture thread asked the kernel first, then RealtimeKit.
    ASSERT_EQ(kernel_.schedulerCalls.size(), 1u);
    const pid_t captureThread = kernel_.schedulerCalls[0].tid;
    EXPECT_NE(captureThread, gettid());
    const std::vector<test::FakeRealtimeKit::Call> expected = {
        {"MakeThreadHighPriority", uint64_t(getpid()), -15, true},
        {"MakeThreadRealtime", uint64_t(captureThread), kCaptureRealtimePriority, true}};
    EXPECT_EQ(realtimeKit.Calls(), expected);
    EXPECT_EQ(kernel_.rttimeLimit.rlim_max, rlim_t(behaviour.rttimeUSecMax));
    RunPosted();
    EXPECT_TRUE(dialogs_.shown.empty()) << ::testing::PrintToString(Texts());
    window_.reset();
}

}  // namespace
}  // namespace zt
