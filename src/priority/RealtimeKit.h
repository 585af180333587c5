#pragma once
// RealtimeKit: the system service that hands an ordinary user's program
// real-time scheduling, or a lower nice value, for one of its own threads
// when the user's limits (RLIMIT_RTPRIO, RLIMIT_NICE) allow nothing. It is
// how the desktop's sound servers get their real-time threads on a stock
// desktop, where both limits are 0. It answers on the system bus, within
// its own bounds (its properties): a real-time priority up to
// MaxRealtimePriority, a nice value down to MinNiceLevel, and real-time only
// for a process whose RLIMIT_RTTIME hard limit is at most RTTimeUSecMax (so
// that a runaway real-time thread is stopped by the kernel).
//
// The interface lets the raise be pointed at another bus: the program asks
// on the system bus, tests on a private one with a RealtimeKit of their own.
//
// Threads: any thread. The bus connection is thread-safe and each call
// waits for its answer on the calling thread (a thread without an event
// loop included), for at most the timeout given. A capture thread asks once
// as it starts, before it reads the card; never on the per-buffer path.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ThreadAnnotations.h"

class QDBusConnection;
class QDBusMessage;

namespace zt {

inline constexpr const char* kRealtimeKitService = "org.freedesktop.RealtimeKit1";
inline constexpr const char* kRealtimeKitPath = "/org/freedesktop/RealtimeKit1";
inline constexpr const char* kRealtimeKitInterface = "org.freedesktop.RealtimeKit1";
// How long one call may hold up its caller. RealtimeKit answers in well
// under a millisecond; this bounds a service that hangs, and leaves time for
// the bus to start it on first use.
inline constexpr int kRealtimeKitTimeoutMs = 1000;

// RealtimeKit's bounds (its properties).
struct RealtimeKitLimits {
    int maxRealtimePriority = 0;
    int minNiceLevel = 0;
    int64_t rttimeUSecMax = 0;
};

// RealtimeKit's answer: granted, or why not (its error's name and text, or
// why it could not be asked).
struct RealtimeKitAnswer {
    bool granted = false;
    std::string reason;
};

class RealtimeKit {
public:
    virtual ~RealtimeKit() = default;

    // RealtimeKit's bounds; nullopt when it cannot be asked, `why` saying why.
    virtual std::optional<RealtimeKitLimits> Limits(std::string& why) = 0;
    // MakeThreadRealtime(t thread, u priority): the Linux thread `tid` of
    // this process on real-time scheduling at `priority`.
    virtual RealtimeKitAnswer MakeThreadRealtime(pid_t tid, int priority) = 0;
    // MakeThreadHighPriority(t thread, i priority): the thread `tid` of this
    // process to the nice value `nice`.
    virtual RealtimeKitAnswer MakeThreadHighPriority(pid_t tid, int nice) = 0;
};

// RealtimeKit on a bus, through QtDBus.
//
// The connection is made at the first call (no connection at all when the
// limits alone suffice). Once RealtimeKit has proved unreachable (no bus,
// no such service on it, no answer within the timeout) it is not asked
// again: the answer stays the same for the run, and every later capture
// start would otherwise wait for it anew. A refusal is not kept: it may be
// its rate limit, which a later start passes.
class DBusRealtimeKit final : public RealtimeKit {
public:
    // `address`: the bus's D-Bus address; empty: the system bus. Needs the
    // application object to exist while it is used.
    explicit DBusRealtimeKit(std::string address = {}, int timeoutMs = kRealtimeKitTimeoutMs);
    // Closes the connection. On the main thread, with no call under way.
    ~DBusRealtimeKit() override;
    DBusRealtimeKit(const DBusRealtimeKit&) = delete;
    DBusRealtimeKit& operator=(const DBusRealtimeKit&) = delete;

    std::optional<RealtimeKitLimits> Limits(std::string& why) override;
    RealtimeKitAnswer MakeThreadRealtime(pid_t tid, int priority) override;
    RealtimeKitAnswer MakeThreadHighPriority(pid_t tid, int nice) override;

private:
    // Sends `call` and waits for the answer; nullopt with `why` when there
    // is none or it is an error.
    std::optional<QDBusMessage> Call(const QDBusMessage& call, std::string& why) EXCLUDES(lock_);
    RealtimeKitAnswer Ask(const QDBusMessage& call) EXCLUDES(lock_);
    // The connection, made on first use; false with `why` when the bus
    // cannot be reached (now or before).
    bool Connection(QDBusConnection& bus, std::string& why) EXCLUDES(lock_);

    const std::string address_;
    const int timeoutMs_;
    const std::string name_;  // of the connection, unique in the process
    Mutex lock_;
    std::unique_ptr<QDBusConnection> bus_ GUARDED_BY(lock_);
    // Why RealtimeKit cannot be reached; empty while it may be.
    std::string unreachable_ GUARDED_BY(lock_);
    std::optional<RealtimeKitLimits> limits_ GUARDED_BY(lock_);
};

// A RealtimeKit that is never asked (`why` is its answer to everything):
// for a raise whose kernel calls are a test's, where the real RealtimeKit
// would raise this process for real.
class UnaskedRealtimeKit final : public RealtimeKit {
public:
    explicit UnaskedRealtimeKit(std::string why) : why_(std::move(why)) {}
    std::optional<RealtimeKitLimits> Limits(std::string& why) override {
        why = why_;
        return std::nullopt;
    }
    RealtimeKitAnswer MakeThreadRealtime(pid_t, int) override { return {false, why_}; }
    RealtimeKitAnswer MakeThreadHighPriority(pid_t, int) override { return {false, why_}; }

private:
    const std::string why_;
};

}  // namespace zt
