#pragma once
// The recorder raising itself when "Definir como prioridade" is set: its
// own process, found by its pid, to the lowest nice value it may have, and
// every capture thread, as it starts, to real-time scheduling. What the
// user's limits refuse is asked of RealtimeKit. A raise that got nothing at
// all is told once per run, with what was found, never as a box per apply
// or per capture start.
//
// Threads: RaiseProcess on the main thread; RaiseThread on any thread (the
// capture threads' raiser, see platform/AudioThreadPriority.h), while the
// main thread may be raising the process. The state is under one lock; the
// kernel calls and RealtimeKit's are made outside it.

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/ThreadAnnotations.h"
#include "priority/PrioritySystem.h"
#include "priority/RealtimeKit.h"

namespace zt {

// The message when nothing could be raised. %s: what was found (the limits
// and RealtimeKit's answers).
inline constexpr const char* kTextPrioridadeNaoElevada =
    "Não foi possível elevar a prioridade do gravador (%s). Para permitir, coloque o usuário "
    "num grupo com limites em /etc/security/limits.d/ (por exemplo \"@audio - rtprio 20\" e "
    "\"@audio - nice -10\") e entre de novo na sessão, ou instale o RealtimeKit (rtkit).";

// What the recorder's own raise tells.
struct PriorityRaiseReport {
    enum class Kind {
        // The kernel refused to lower the process's nice value, whatever
        // the limits (a security policy), and RealtimeKit did not either.
        kRefused,
        // Neither the nice value nor any capture thread could be raised,
        // by the limits or by RealtimeKit.
        kNothingRaised,
    };
    Kind kind;
    // kNothingRaised: the limits found and RealtimeKit's answers.
    std::string reason;
};

class OwnPriorityRaise {
public:
    // Called at most once in the object's life, on the thread that found
    // what it tells, with no lock of this object held.
    using Reporter = std::function<void(const PriorityRaiseReport&)>;

    // `system` and `realtimeKit` (not owned) outlive the object. `pid` is the
    // recorder's own process: by its pid, not by its name, which a renamed
    // program or a second process of that name would get wrong.
    OwnPriorityRaise(PrioritySystem& system, RealtimeKit& realtimeKit, Reporter report,
                     pid_t pid = ::getpid());
    OwnPriorityRaise(const OwnPriorityRaise&) = delete;
    OwnPriorityRaise& operator=(const OwnPriorityRaise&) = delete;

    // Lowers the process's nice value as far as RLIMIT_NICE allows (-20
    // with privilege); when that gains nothing, asks RealtimeKit down to its
    // MinNiceLevel. A refusal is told (kRefused); nothing gained is told
    // only once a capture thread has got nothing either. Runs at every
    // apply of the settings. True when the process now runs above the
    // normal priority.
    bool RaiseProcess();

    // Puts the capture thread `tid` on SCHED_FIFO as RLIMIT_RTPRIO allows
    // (RaiseThreadToRealtime); when the kernel refuses, bounds RLIMIT_RTTIME
    // to RealtimeKit's RTTimeUSecMax and asks it for real-time at the
    // capture priority (or its MaxRealtimePriority when lower). True when
    // the thread now runs real-time.
    bool RaiseThread(pid_t tid);

private:
    // What one raise came to: raised or not, the limit found and
    // RealtimeKit's answer (empty when it was not asked).
    struct Outcome {
        bool raised = false;
        std::string limit;
        std::string realtimeKit;
    };
    // `refused`: the kernel refused the nice value outright.
    Outcome RaiseNice(bool& refused);
    Outcome RaiseRealtime(pid_t tid);
    // Records an outcome and tells, outside the lock, what is to be told.
    void Settle(bool process, const Outcome& outcome, bool refused) EXCLUDES(lock_);

    PrioritySystem& system_;
    RealtimeKit& realtimeKit_;
    const Reporter report_;
    const pid_t pid_;

    Mutex lock_;
    bool told_ GUARDED_BY(lock_) = false;
    // The last outcome of each kind; `raised` stays once something was.
    std::optional<Outcome> process_ GUARDED_BY(lock_);
    std::optional<Outcome> thread_ GUARDED_BY(lock_);
};

}  // namespace zt
