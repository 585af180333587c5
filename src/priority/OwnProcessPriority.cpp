#include "priority/OwnProcessPriority.h"

#include <sys/resource.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "priority/PriorityRaise.h"

namespace zt {

namespace {

// "RLIMIT_NICE 0", as the reason of a report shows a limit.
std::string LimitText(const char* name, PrioritySystem& system, int resource) {
    rlimit limit{};
    const std::string text = std::string(name) + " ";
    if (system.GetLimit(resource, limit) != 0) return text + "?";
    if (limit.rlim_cur == RLIM_INFINITY) return text + "unlimited";
    return text + std::to_string(limit.rlim_cur);
}

}  // namespace

OwnPriorityRaise::OwnPriorityRaise(PrioritySystem& system, RealtimeKit& realtimeKit,
                                   Reporter report, pid_t pid)
    : system_(system), realtimeKit_(realtimeKit), report_(std::move(report)), pid_(pid) {}

bool OwnPriorityRaise::RaiseProcess() {
    bool refused = false;
    const Outcome outcome = RaiseNice(refused);
    Settle(true, outcome, refused);
    return outcome.raised;
}

OwnPriorityRaise::Outcome OwnPriorityRaise::RaiseNice(bool& refused) {
    Outcome outcome;
    outcome.limit = LimitText("RLIMIT_NICE", system_, RLIMIT_NICE);
    const NiceRaise raise = RaiseProcessNice(pid_, system_);
    int nice = 0;
    const bool known = system_.GetNice(pid_, nice) == 0;
    // A process started above the normal priority (by whoever started the
    // recorder, or by an earlier apply) needs nothing more.
    if (raise == NiceRaise::kLowered ||
        (raise == NiceRaise::kAsLowAsAllowed && known && nice < 0)) {
        outcome.raised = true;
        return outcome;
    }
    if (known) {
        std::string why;
        const std::optional<RealtimeKitLimits> limits = realtimeKit_.Limits(why);
        const int wanted = limits ? std::max(kHighestNice, limits->minNiceLevel) : 0;
        if (!limits) {
            outcome.realtimeKit = why;
        } else if (wanted >= nice) {
            outcome.realtimeKit = "MinNiceLevel " + std::to_string(limits->minNiceLevel);
        } else {
            // Nice values belong to threads on Linux; the process's own
            // value is its main thread's, whose id is the pid.
            const RealtimeKitAnswer answer = realtimeKit_.MakeThreadHighPriority(pid_, wanted);
            outcome.raised = answer.granted;
            outcome.realtimeKit = answer.reason;
        }
    }
    refused = !outcome.raised && raise == NiceRaise::kRefused;
    return outcome;
}

bool OwnPriorityRaise::RaiseThread(pid_t tid) {
    const Outcome outcome = RaiseRealtime(tid);
    Settle(false, outcome, false);
    return outcome.raised;
}

OwnPriorityRaise::Outcome OwnPriorityRaise::RaiseRealtime(pid_t tid) {
    Outcome outcome;
    outcome.limit = LimitText("RLIMIT_RTPRIO", system_, RLIMIT_RTPRIO);
    if (RaiseThreadToRealtime(tid, system_)) {
        outcome.raised = true;
        return outcome;
    }
    std::string why;
    const std::optional<RealtimeKitLimits> limits = realtimeKit_.Limits(why);
    if (!limits) {
        outcome.realtimeKit = why;
        return outcome;
    }
    if (limits->maxRealtimePriority < 1) {
        outcome.realtimeKit = "MaxRealtimePriority " + std::to_string(limits->maxRealtimePriority);
        return outcome;
    }
    // RealtimeKit grants real-time only to a process whose RLIMIT_RTTIME is
    // bounded: a real-time thread that runs that long without sleeping is
    // then stopped by the kernel (SIGXCPU), where it would otherwise hold a
    // core for ever. A capture thread sleeps in poll at every period, far
    // below the bound.
    rlimit rttime{};
    if (limits->rttimeUSecMax > 0 && system_.GetLimit(RLIMIT_RTTIME, rttime) == 0) {
        const auto most = static_cast<rlim_t>(limits->rttimeUSecMax);
        if (rttime.rlim_cur > most || rttime.rlim_max > most) {
            const rlimit bounded{std::min(rttime.rlim_cur, most), std::min(rttime.rlim_max, most)};
            if (const int error = system_.SetLimit(RLIMIT_RTTIME, bounded); error != 0) {
                outcome.realtimeKit = "RLIMIT_RTTIME: " + std::system_category().message(error);
                return outcome;
            }
        }
    }
    const int priority = std::min(kCaptureRealtimePriority, limits->maxRealtimePriority);
    const RealtimeKitAnswer answer = realtimeKit_.MakeThreadRealtime(tid, priority);
    outcome.raised = answer.granted;
    outcome.realtimeKit = answer.reason;
    return outcome;
}

void OwnPriorityRaise::Settle(bool process, const Outcome& outcome, bool refused) {
    std::optional<PriorityRaiseReport> report;
    {
        MutexLock lock(lock_);
        std::optional<Outcome>& last = process ? process_ : thread_;
        const bool raisedBefore = last && last->raised;
        last = outcome;
        last->raised = last->raised || raisedBefore;
        if (!told_ && refused) {
            report = PriorityRaiseReport{PriorityRaiseReport::Kind::kRefused, {}};
        } else if (!told_ && process_ && !process_->raised && thread_ && !thread_->raised) {
            // Both kinds tried, neither raised (a process whose capture has
            // not started yet may still get its thread raised: not yet).
            std::string reason = process_->limit + ", " + thread_->limit;
            std::string answers = process_->realtimeKit;
            if (thread_->realtimeKit != answers)
                answers += (answers.empty() ? "" : " / ") + thread_->realtimeKit;
            if (!answers.empty()) reason += "; RealtimeKit: " + answers;
            report = PriorityRaiseReport{PriorityRaiseReport::Kind::kNothingRaised, reason};
        }
        if (report) told_ = true;
    }
    if (report && report_) report_(*report);
}

}  // namespace zt
