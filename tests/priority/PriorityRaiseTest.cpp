/*
 * Checks how far RaiseProcessNice can lower a process's nice value, and whether
 * RaiseThreadToRealtime gets FIFO scheduling for one thread. Each is first run against
 * FakePrioritySystem, which keeps nice values and limits and records scheduler calls, then against
 * RealPrioritySystem on this process. Each table case builds a fresh fake kernel, so no state
 * passes from one case to the next. The raise cases also run the same fake state through
 * TFrmPrioridade::SetProcessPriority, to show that only a refused raise reaches the operator as a
 * dialog.
 */
#include "priority/PriorityRaise.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <thread>

#include "platform/ResStrings.h"
#include "priority/PriorityFakes.h"
#include "priority/TFrmPrioridade.h"
#include "support/ScriptedDialogs.h"

namespace zt::test {
namespace {

// ---- Raising a process's nice value ----------------------------------------------------------

struct RaiseCase {
    const char* name;
    int startNice;
    rlim_t niceLimit;
    bool privileged;
    bool otherUser;
    bool refuseAll;
    // gone leaves the pid out of the fake, so every call on it gets ESRCH, and endNice is not
    // checked.
    bool gone;
    NiceRaise outcome;
    int endNice;
};

// Lets the test framework show a case by its name instead of a dump of its bytes.
void PrintTo(const RaiseCase& c, std::ostream* os) {
    *os << c.name;
}

class ProcessRaise : public testing::TestWithParam<RaiseCase> {};

// The outcome, then the same through the form, which tells the operator
// only of a raise that could not be made at all.
TEST_P(ProcessRaise, GoesAsHighAsAllowedAndTheFormReportsOnlyARefusal) {
    const RaiseCase& c = GetParam();
    constexpr pid_t kPid = 321;
    FakePrioritySystem kernel;
    if (!c.gone) kernel.processes[kPid] = {c.startNice, c.otherUser};
    // Soft and hard limit are equal, so the fake's SetLimit leaves no room to lift the soft limit
    // above what the case names.
    kernel.niceLimit = {c.niceLimit, c.niceLimit};
    kernel.privileged = c.privileged;
    kernel.refuseAll = c.refuseAll;
    // Copied before the raise below changes kernel, so the form starts from the case's own state
    // and does not find the work already done.
    FakePrioritySystem formKernel = kernel;

    EXPECT_EQ(RaiseProcessNice(kPid, kernel), c.outcome);
    if (!c.gone) {
        EXPECT_EQ(kernel.processes[kPid].nice, c.endNice);
    }

    ScriptedDialogs dialogs;
    // The form gets no usable tree. It is driven only through SetProcessPriority, with a hand-made
    // entry that holds just the pid.
    TFrmPrioridade form("/nonexistent", formKernel);
    procObject entry;
    entry.pid = kPid;
    const bool refused = c.outcome == NiceRaise::kRefused;
    // True for kLowered and kAsLowAsAllowed alike: a process already at its floor is not a
    // failure.
    EXPECT_EQ(form.SetProcessPriority(entry, kHighestNice), !refused);
    const std::vector<ShownDialog> message = {
        {DialogKind::Information, LoadResString(msg::PriorityChangeError)}};
    // A refusal shows exactly one information box with the priority error text; every other
    // outcome shows none.
    EXPECT_EQ(dialogs.shown, refused ? message : std::vector<ShownDialog>{});
}

// Worked floors: the fake allows nice n when 20 - n is at most RLIMIT_NICE. So a limit of 30 stops
// at -10, 25 stops at -5, and 40 reaches -20. A start already at or under the floor is left where
// it is.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessRaise,
    testing::Values(
        // name, start, RLIMIT_NICE, privileged, other user, refuse all, gone, outcome, end
        RaiseCase{"PrivilegedGetsTheHighest", 0, 0, true, false, false, false, NiceRaise::kLowered,
                  -20},
        RaiseCase{"ALimitOf40AllowsTheHighest", 5, 40, false, false, false, false,
                  NiceRaise::kLowered, -20},
        RaiseCase{"AnUnlimitedLimitAllowsTheHighest", 0, RLIM_INFINITY, false, false, false, false,
                  NiceRaise::kLowered, -20},
        RaiseCase{"RefusedGoesToTheLimitsFloor", 0, 30, false, false, false, false,
                  NiceRaise::kLowered, -10},
        RaiseCase{"RefusedFromALowPriority", 10, 25, false, false, false, false,
                  NiceRaise::kLowered, -5},
        RaiseCase{"AlreadyBelowTheFloorStays", -15, 30, false, false, false, false,
                  NiceRaise::kAsLowAsAllowed, -15},
        RaiseCase{"AtTheFloorAlready", -10, 30, false, false, false, false,
                  NiceRaise::kAsLowAsAllowed, -10},
        RaiseCase{"AtTheHighestAlready", -20, 40, false, false, false, false,
                  NiceRaise::kAsLowAsAllowed, -20},
        RaiseCase{"AnotherUsersProcess", 0, 0, false, true, false, false, NiceRaise::kRefused, 0},
        RaiseCase{"EveryChangeRefused", 0, 30, false, false, true, false, NiceRaise::kRefused, 0},
        RaiseCase{"TheProcessIsGone", 0, 40, false, false, false, true, NiceRaise::kRefused, 0}),
    [](const testing::TestParamInfo<RaiseCase>& info) { return std::string(info.param.name); });

TEST(ProcessRaiseReal, ThisProcessToItsOwnNiceValueSucceedsAndKeepsIt) {
    const int before = getpriority(PRIO_PROCESS, 0);
    // Asking for the current value leaves nothing to lower, so the answer is kAsLowAsAllowed on
    // any machine and the test process keeps its priority.
    EXPECT_EQ(RaiseProcessNice(getpid(), RealPrioritySystem(), before), NiceRaise::kAsLowAsAllowed);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

TEST(ProcessRaiseReal, AProcessThatDoesNotExistIsNotRaised) {
    // Beyond any pid_max the kernel allows (2^22).
    EXPECT_EQ(RaiseProcessNice(INT_MAX, RealPrioritySystem()), NiceRaise::kRefused);
}

TEST(ProcessRaiseReal, TheFloorOfTheLimitIsNeverBelowTheHighest) {
    // The floor is 20 minus the limit, kept inside the nice range: 0 gives kLowestNice, 20 gives
    // 0, and 40 or anything larger, infinity included, gives kHighestNice.
    EXPECT_EQ(NiceFloorOfLimit({0, 0}), kLowestNice);
    EXPECT_EQ(NiceFloorOfLimit({20, 20}), 0);
    EXPECT_EQ(NiceFloorOfLimit({40, 40}), kHighestNice);
    EXPECT_EQ(NiceFloorOfLimit({1000, 1000}), kHighestNice);
    EXPECT_EQ(NiceFloorOfLimit({RLIM_INFINITY, RLIM_INFINITY}), kHighestNice);
}

// ---- Real-time scheduling of one thread ------------------------------------------------------

struct RealtimeCase {
    const char* name;
    rlim_t rtprioLimit;
    int schedulerError;
    int askedPriority;
    bool raised;
};

void PrintTo(const RealtimeCase& c, std::ostream* os) {
    *os << c.name;
}

class ThreadRealtime : public testing::TestWithParam<RealtimeCase> {};

TEST_P(ThreadRealtime, AsksForFifoWithinTheLimitAndSaysWhetherItGotIt) {
    const RealtimeCase& c = GetParam();
    FakePrioritySystem kernel;
    kernel.rtprioLimit = {c.rtprioLimit, c.rtprioLimit};
    kernel.schedulerError = c.schedulerError;

    // raised mirrors the fake's schedulerError: any nonzero error means false, whatever the limit.
    EXPECT_EQ(RaiseThreadToRealtime(4711, kernel), c.raised);
    const std::vector<FakePrioritySystem::SchedulerCall> expected = {
        {4711, SCHED_FIFO | SCHED_RESET_ON_FORK, c.askedPriority}};
    EXPECT_EQ(kernel.schedulerCalls, expected);
    EXPECT_TRUE(kernel.processes.empty());  // the process's nice value is left alone
}

// The asked priority is kCaptureRealtimePriority cut down to a nonzero RLIMIT_RTPRIO: 5 gives 5,
// while 99 and infinity keep it. A limit of 0 still asks for the full priority, which only
// privilege can grant.
INSTANTIATE_TEST_SUITE_P(
    Table, ThreadRealtime,
    testing::Values(
        RealtimeCase{"Permitted", 99, 0, kCaptureRealtimePriority, true},
        RealtimeCase{"Unlimited", RLIM_INFINITY, 0, kCaptureRealtimePriority, true},
        RealtimeCase{"ALowLimitLowersThePriority", 5, 0, 5, true},
        RealtimeCase{"NoLimitStillAsksForPrivilege", 0, 0, kCaptureRealtimePriority, true},
        RealtimeCase{"Refused", 0, EPERM, kCaptureRealtimePriority, false},
        RealtimeCase{"RefusedWithinTheLimit", 99, EPERM, kCaptureRealtimePriority, false}),
    [](const testing::TestParamInfo<RealtimeCase>& info) { return std::string(info.param.name); });

TEST(ThreadRealtimeReal, TheAnswerIsWhatTheKernelThenReports) {
    // On a thread of its own, which ends right after: whether the machine
    // allows it or not, the answer must agree with the thread's policy.
    bool raised = false;
    int policy = -1;
    std::thread worker([&] {
        // gettid names the worker thread itself, so only that thread is changed, and the change
        // ends with it.
        raised = RaiseThreadToRealtime(gettid(), RealPrioritySystem());
        // An argument of 0 reads the policy of the calling thread, right after the raise.
        policy = sched_getscheduler(0);
    });
    // Joining before the checks makes the worker's writes to raised and policy visible here.
    worker.join();
    // The kernel reports SCHED_RESET_ON_FORK inside the returned policy, so it is masked off
    // before comparing with SCHED_FIFO.
    EXPECT_EQ((policy & ~SCHED_RESET_ON_FORK) == SCHED_FIFO, raised) << "policy " << policy;
    // Programs started from a real-time thread do not inherit real-time.
    if (raised) {
        EXPECT_NE(policy & SCHED_RESET_ON_FORK, 0);
    }
}

}  // namespace
}  // namespace zt::test
