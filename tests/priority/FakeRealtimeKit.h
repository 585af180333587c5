#pragma once
// RealtimeKit for tests, which this machine lacks along with a system bus:
// a private message bus (a dbus-daemon of the test's own) and, on it, a
// service that answers as RealtimeKit does within bounds the test sets. It
// checks what RealtimeKit checks (a thread of the calling process, a
// priority within its bounds, RLIMIT_RTTIME bounded first) but changes no
// scheduling, which would take privilege: it records each call and answers.
//
// Threads: the service answers on a thread of its own, so that a caller
// waiting for the answer on the test's main thread (the recorder raises its
// process there) is answered. Calls() from any thread.

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "priority/RealtimeKit.h"
#include "support/ChildProcess.h"

namespace zt::test {

// Qt's bus connection runs a thread inside libraries built without the
// thread sanitizer, whose synchronisation it cannot see; under it the tests
// that start that thread would report Qt's own doings, so they run in the
// other builds only.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kBusThreadUnseen = true;
#else
inline constexpr bool kBusThreadUnseen = false;
#endif
#else
inline constexpr bool kBusThreadUnseen = false;
#endif

// A message bus of the test's own, for as long as the object lives.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) return;
        daemon_ = std::make_unique<ChildProcess>(
            daemon.toStdString(),
            std::vector<std::string>{"--session", "--nofork", "--print-address"});
        if (!daemon_->Started()) return;
        // The daemon prints its address on the first line once it listens;
        // the limit only ever ends a failed start.
        QElapsedTimer clock;
        clock.start();
        std::string output;
        while ((output = daemon_->Output()).find('\n') == std::string::npos &&
               clock.elapsed() < 10000 && daemon_->Running())
            QThread::msleep(5);
        if (output.find('\n') != std::string::npos) address_ = output.substr(0, output.find('\n'));
    }
    ~PrivateBus() {
        if (!daemon_) return;
        daemon_->Signal(SIGTERM);
        daemon_->WaitForExit(std::chrono::seconds(10));
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when no daemon could be started.
    const std::string& Address() const { return address_; }

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

class FakeRealtimeKit {
public:
    struct Behaviour {
        // Its properties.
        int maxRealtimePriority = 20;
        int minNiceLevel = -15;
        int64_t rttimeUSecMax = 200000;
        // Refuses everything, as when its policy or its rate limit says no.
        bool refuse = false;
        // The caller's RLIMIT_RTTIME hard limit as RealtimeKit reads it
        // (from /proc); empty: not checked.
        std::function<rlim_t()> rttimeHardLimit;
    };
    struct Call {
        std::string method;
        uint64_t thread = 0;
        int64_t value = 0;  // the priority or the nice value asked
        bool granted = false;
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& call, std::ostream* os) {
            *os << call.method << "(" << call.thread << ", " << call.value << ") "
                << (call.granted ? "granted" : "refused");
        }
    };

    FakeRealtimeKit(const std::string& address, Behaviour behaviour)
        : name_("fake-realtimekit-" + QString::number(++Connections())),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)),
          service_(new Service(std::move(behaviour))) {
        service_->moveToThread(&thread_);
        thread_.start();
        registered_ = bus_.isConnected() &&
                      bus_.registerVirtualObject(kRealtimeKitPath, service_) &&
                      bus_.registerService(kRealtimeKitService);
    }
    ~FakeRealtimeKit() {
        bus_.unregisterService(kRealtimeKitService);
        bus_.unregisterObject(kRealtimeKitPath);
        QDBusConnection::disconnectFromBus(name_);
        thread_.quit();
        thread_.wait();
        delete service_;
    }
    FakeRealtimeKit(const FakeRealtimeKit&) = delete;
    FakeRealtimeKit& operator=(const FakeRealtimeKit&) = delete;

    // On the bus under RealtimeKit's name.
    bool Registered() const { return registered_; }
    std::vector<Call> Calls() const { return service_->Calls(); }

private:
    class Service final : public QDBusVirtualObject {
    public:
        explicit Service(Behaviour behaviour) : behaviour_(std::move(behaviour)) {}

        std::vector<Call> Calls() const {
            std::lock_guard lock(mutex_);
            return calls_;
        }

        QString introspect(const QString&) const override { return {}; }

        bool handleMessage(const QDBusMessage& message,
                           const QDBusConnection& connection) override {
            if (message.interface() == "org.freedesktop.DBus.Properties" &&
                message.member() == "Get") {
                const QString name = message.arguments().value(1).toString();
                QVariant value;
                if (name == "MaxRealtimePriority") value = behaviour_.maxRealtimePriority;
                if (name == "MinNiceLevel") value = behaviour_.minNiceLevel;
                if (name == "RTTimeUSecMax") value = qlonglong(behaviour_.rttimeUSecMax);
                connection.send(
                    value.isValid()
                        ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                        : message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", name));
                return true;
            }
            if (message.interface() != kRealtimeKitInterface) return false;
            const bool realtime = message.member() == "MakeThreadRealtime";
            const bool nice = message.member() == "MakeThreadHighPriority";
            // RealtimeKit's own types: a 64-bit thread id, an unsigned
            // priority or a signed nice value.
            if ((!realtime && !nice) || message.signature() != (realtime ? "tu" : "ti")) {
                connection.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs",
                                                         message.signature()));
                return true;
            }
            Call call;
            call.method = message.member().toStdString();
            call.thread = message.arguments().at(0).toULongLong();
            call.value = realtime ? qint64(message.arguments().at(1).toUInt())
                                  : qint64(message.arguments().at(1).toInt());
            call.granted = Grants(call, realtime);
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(call);
            }
            connection.send(
                call.granted ? message.createReply()
                             : message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied",
                                                        "Operation not permitted"));
            return true;
        }

    private:
        bool Grants(const Call& call, bool realtime) const {
            if (behaviour_.refuse) return false;
            // The caller is this process: the thread must be one of its own.
            std::error_code ec;
            if (!std::filesystem::exists("/proc/self/task/" + std::to_string(call.thread), ec))
                return false;
            if (!realtime) return call.value >= behaviour_.minNiceLevel;
            if (call.value < 1 || call.value > behaviour_.maxRealtimePriority) return false;
            return !behaviour_.rttimeHardLimit ||
                   behaviour_.rttimeHardLimit() <= rlim_t(behaviour_.rttimeUSecMax);
        }

        const Behaviour behaviour_;
        mutable std::mutex mutex_;
        std::vector<Call> calls_;
    };

    static std::atomic<int>& Connections() {
        static std::atomic<int> count{0};
        return count;
    }

    const QString name_;
    QDBusConnection bus_;
    QThread thread_;
    Service* service_;
    bool registered_ = false;
};

}  // namespace zt::test
