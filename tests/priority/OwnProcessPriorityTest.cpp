// The recorder raising itself: its own process by its pid, each capture
// thread on real-time scheduling, what the user's limits refuse asked of
// RealtimeKit, and one report when nothing at all could be raised. The
// kernel is the test's; RealtimeKit is either never asked or a fake one on
// a private bus, reached through the real bus client.

#include "priority/OwnProcessPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "priority/FakeRealtimeKit.h"
#include "priority/PriorityFakes.h"
#include "priority/PriorityRaise.h"
#include "support/TempDir.h"

namespace zt::test {
namespace {

using Kind = PriorityRaiseReport::Kind;

class OwnRaise : public testing::Test {
protected:
    OwnRaise() { kernel.processes[getpid()] = {}; }

    // The raise of this process, reporting into `reports`.
    OwnPriorityRaise& Raise(RealtimeKit& realtimeKit) {
        raise = std::make_unique<OwnPriorityRaise>(kernel, realtimeKit,
                                                   [this](const PriorityRaiseReport& report) {
                                                       std::lock_guard lock(mutex);
                                                       reports.push_back(report);
                                                   });
        return *raise;
    }
    std::vector<PriorityRaiseReport> Reports() {
        std::lock_guard lock(mutex);
        return reports;
    }
    // Raises a thread of its own, from that thread, as a capture thread
    // does; its id is kept in `tid`.
    bool RaiseAThread(OwnPriorityRaise& r, pid_t& tid) {
        bool raised = false;
        std::thread worker([&] {
            tid = gettid();
            raised = r.RaiseThread(tid);
        });
        worker.join();
        return raised;
    }

    FakePrioritySystem kernel;
    std::unique_ptr<OwnPriorityRaise> raise;
    std::mutex mutex;
    std::vector<PriorityRaiseReport> reports;
};

// ---- By the limits alone (RealtimeKit never asked) ------------------------------------------

struct LimitsCase {
    const char* name;
    int startNice;
    rlim_t niceLimit;
    rlim_t rtprioLimit;
    int schedulerError;  // the kernel's answer to real-time
    bool refuseAll;      // a security policy refusing every nice value
    std::optional<Kind> told;
    int endNice;
};

void PrintTo(const LimitsCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnRaiseByLimits : public OwnRaise, public testing::WithParamInterface<LimitsCase> {};

TEST_P(OwnRaiseByLimits, TellsOnceAndOnlyWhenNothingCouldBeRaised) {
    const LimitsCase& c = GetParam();
    kernel.processes[getpid()].nice = c.startNice;
    kernel.niceLimit = {c.niceLimit, c.niceLimit};
    kernel.rtprioLimit = {c.rtprioLimit, c.rtprioLimit};
    kernel.schedulerError = c.schedulerError;
    kernel.refuseAll = c.refuseAll;
    UnaskedRealtimeKit absent("absent");
    OwnPriorityRaise& r = Raise(absent);

    r.RaiseProcess();
    EXPECT_EQ(kernel.processes[getpid()].nice, c.endNice);
    // Whether nothing at all was raised is known only once a capture
    // thread has tried; a refusal is told at once.
    if (c.told == Kind::kRefused) {
        ASSERT_EQ(Reports().size(), 1u);
    } else {
        EXPECT_TRUE(Reports().empty());
    }
    // Threads come and go, the settings are applied again: told once.
    r.RaiseThread(4711);
    r.RaiseThread(4712);
    r.RaiseProcess();

    const std::vector<PriorityRaiseReport> told = Reports();
    ASSERT_EQ(told.size(), c.told ? 1u : 0u);
    if (!c.told) return;
    EXPECT_EQ(told[0].kind, *c.told);
    if (c.told == Kind::kNothingRaised) {
        EXPECT_EQ(told[0].reason, "RLIMIT_NICE " + std::to_string(c.niceLimit) +
                                      ", RLIMIT_RTPRIO " + std::to_string(c.rtprioLimit) +
                                      "; RealtimeKit: absent");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnRaiseByLimits,
    testing::Values(
        // name, start nice, RLIMIT_NICE, RLIMIT_RTPRIO, scheduler, refuse all, told, end nice
        LimitsCase{"BothLimitsAllow", 0, 40, 20, 0, false, std::nullopt, -20},
        LimitsCase{"NoLimitsNothingRaisedIsToldOnce", 0, 0, 0, EPERM, false, Kind::kNothingRaised,
                   0},
        LimitsCase{"TheNiceValueAloneIsEnough", 0, 30, 0, EPERM, false, std::nullopt, -10},
        LimitsCase{"RealtimeAloneIsEnough", 0, 0, 20, 0, false, std::nullopt, 0},
        LimitsCase{"StartedAboveNormalNeedsNothing", -5, 0, 0, EPERM, false, std::nullopt, -5},
        LimitsCase{"ARefusedNiceValueIsToldOnceAndOnlyThat", 0, 30, 0, EPERM, true, Kind::kRefused,
                   0}),
    [](const testing::TestParamInfo<LimitsCase>& info) { return std::string(info.param.name); });

TEST_F(OwnRaise, TheRecordersOwnPidIsRaisedNeverAnotherProcess) {
    // Another process, say a second recorder of the same name.
    kernel.processes[900] = {};
    kernel.niceLimit = {40, 40};
    UnaskedRealtimeKit absent("absent");
    EXPECT_TRUE(Raise(absent).RaiseProcess());
    EXPECT_EQ(kernel.processes[getpid()].nice, -20);
    EXPECT_EQ(kernel.processes[900].nice, 0);
}

// ---- RealtimeKit on a bus -------------------------------------------------------------------

class OwnRaiseThroughRealtimeKit : public OwnRaise {
protected:
    void SetUp() override {
        if (kBusThreadUnseen) GTEST_SKIP() << "bus thread not visible to the thread sanitizer";
        ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon could not be started";
        // A stock desktop: the limits allow nothing.
        kernel.niceLimit = {0, 0};
        kernel.rtprioLimit = {0, 0};
        kernel.schedulerError = EPERM;
    }
    FakeRealtimeKit::Behaviour Behaviour() {
        FakeRealtimeKit::Behaviour behaviour;
        behaviour.rttimeHardLimit = [this] { return kernel.rttimeLimit.rlim_max; };
        return behaviour;
    }

    PrivateBus bus;
};

struct GrantCase {
    const char* name;
    int maxRealtimePriority;
    int minNiceLevel;
    rlimit rttimeBefore;
    int askedPriority;
    int askedNice;
    rlimit rttimeAfter;
};

void PrintTo(const GrantCase& c, std::ostream* os) {
    *os << c.name;
}

class RealtimeKitGrants : public OwnRaiseThroughRealtimeKit,
                          public testing::WithParamInterface<GrantCase> {};

TEST_P(RealtimeKitGrants, WithinItsBoundsAndAfterBoundingTheRealtimeTime) {
    const GrantCase& c = GetParam();
    kernel.rttimeLimit = c.rttimeBefore;
    FakeRealtimeKit::Behaviour behaviour = Behaviour();
    behaviour.maxRealtimePriority = c.maxRealtimePriority;
    behaviour.minNiceLevel = c.minNiceLevel;
    FakeRealtimeKit service(bus.Address(), behaviour);
    ASSERT_TRUE(service.Registered());
    DBusRealtimeKit realtimeKit(bus.Address());
    OwnPriorityRaise& r = Raise(realtimeKit);

    EXPECT_TRUE(r.RaiseProcess());
    pid_t tid = 0;
    EXPECT_TRUE(RaiseAThread(r, tid));

    const std::vector<FakeRealtimeKit::Call> expected = {
        {"MakeThreadHighPriority", uint64_t(getpid()), c.askedNice, true},
        {"MakeThreadRealtime", uint64_t(tid), c.askedPriority, true}};
    EXPECT_EQ(service.Calls(), expected);
    EXPECT_EQ(kernel.rttimeLimit.rlim_cur, c.rttimeAfter.rlim_cur);
    EXPECT_EQ(kernel.rttimeLimit.rlim_max, c.rttimeAfter.rlim_max);
    EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RealtimeKitGrants,
    testing::Values(
        // name, MaxRealtimePriority, MinNiceLevel, RLIMIT_RTTIME before, asked priority,
        // asked nice, RLIMIT_RTTIME after
        GrantCase{"TheCapturePriority",
                  20,
                  -15,
                  {RLIM_INFINITY, RLIM_INFINITY},
                  10,
                  -15,
                  {200000, 200000}},
        GrantCase{
            "ALowerMaximum", 5, -25, {RLIM_INFINITY, RLIM_INFINITY}, 5, -20, {200000, 200000}},
        GrantCase{"ARealtimeTimeAlreadyBoundedStays",
                  20,
                  -15,
                  {50000, 100000},
                  10,
                  -15,
                  {50000, 100000}}),
    [](const testing::TestParamInfo<GrantCase>& info) { return std::string(info.param.name); });

TEST_F(OwnRaiseThroughRealtimeKit, ARefusalIsToldOnceWithItsAnswer) {
    FakeRealtimeKit::Behaviour behaviour = Behaviour();
    behaviour.refuse = true;
    FakeRealtimeKit service(bus.Address(), behaviour);
    ASSERT_TRUE(service.Registered());
    DBusRealtimeKit realtimeKit(bus.Address());
    OwnPriorityRaise& r = Raise(realtimeKit);

    EXPECT_FALSE(r.RaiseProcess());
    pid_t tid = 0;
    EXPECT_FALSE(RaiseAThread(r, tid));
    EXPECT_FALSE(RaiseAThread(r, tid));

    const std::vector<PriorityRaiseReport> told = Reports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, Kind::kNothingRaised);
    EXPECT_EQ(told[0].reason,
              "RLIMIT_NICE 0, RLIMIT_RTPRIO 0; RealtimeKit: "
              "org.freedesktop.DBus.Error.AccessDenied: Operation not permitted");
    // Refusals are not kept: each thread asked again.
    EXPECT_EQ(service.Calls().size(), 3u);
}

TEST_F(OwnRaiseThroughRealtimeKit, NoRealtimeKitOnTheBusIsToldAndNotAskedAgain) {
    DBusRealtimeKit realtimeKit(bus.Address());
    OwnPriorityRaise& r = Raise(realtimeKit);
    EXPECT_FALSE(r.RaiseProcess());
    pid_t tid = 0;
    EXPECT_FALSE(RaiseAThread(r, tid));
    const std::vector<PriorityRaiseReport> told = Reports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].reason.find("RealtimeKit: org.freedesktop.DBus.Error.ServiceUnknown"),
              std::string::npos)
        << told[0].reason;

    // It is not there for this run: a later capture start does not wait
    // for it again.
    FakeRealtimeKit late(bus.Address(), Behaviour());
    ASSERT_TRUE(late.Registered());
    EXPECT_FALSE(RaiseAThread(r, tid));
    EXPECT_TRUE(late.Calls().empty());
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(OwnRaiseThroughRealtimeKit, NoBusAtAllIsToldWithTheBusError) {
    TempDir nowhere;
    DBusRealtimeKit realtimeKit("unix:path=" + nowhere.file("no-bus"));
    OwnPriorityRaise& r = Raise(realtimeKit);
    EXPECT_FALSE(r.RaiseProcess());
    pid_t tid = 0;
    EXPECT_FALSE(RaiseAThread(r, tid));
    const std::vector<PriorityRaiseReport> told = Reports();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].reason.find("RealtimeKit: org.freedesktop.DBus.Error."), std::string::npos)
        << told[0].reason;
}

}  // namespace
}  // namespace zt::test
