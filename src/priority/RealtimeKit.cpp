/*
 * Asks RealtimeKit over QtDBus. Each request goes through Call, which takes a copy of the shared
 * connection from Connection under the lock and then blocks on the reply outside it. Limits reads
 * the three properties once and caches them; the two Make calls become a granted-or-not answer
 * through Ask. A missing bus socket, a failed connection or an error meaning the service is gone
 * is stored in unreachable_, after which Connection refuses at once.
 */
#include "priority/RealtimeKit.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <atomic>

#include "platform/SystemBus.h"

namespace zt {

namespace {

// Gives "name: text", or the name alone when the error carries no text.
std::string ErrorText(const QString& name, const QString& message) {
    std::string text = name.toStdString();
    if (!message.isEmpty()) text += ": " + message.toStdString();
    return text;
}

// Errors after which RealtimeKit will not answer for the rest of the run.
bool MeansUnreachable(const QString& error) {
    static const char* const kErrors[] = {
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.NoReply",        "org.freedesktop.DBus.Error.Timeout",
        "org.freedesktop.DBus.Error.NoServer",       "org.freedesktop.DBus.Error.Disconnected",
    };
    for (const char* known : kErrors)
        if (error == QLatin1String(known)) return true;
    return false;
}

// QtDBus keeps named connections process-wide, so each object takes its own name:
// "zt-realtimekit-1", then "-2"; the atomic counter keeps objects made on different threads apart.
std::string UniqueConnectionName() {
    static std::atomic<int> next{0};
    return "zt-realtimekit-" + std::to_string(++next);
}

}  // namespace

DBusRealtimeKit::DBusRealtimeKit(std::string address, int timeoutMs)
    : address_(std::move(address)), timeoutMs_(timeoutMs), name_(UniqueConnectionName()) {}

DBusRealtimeKit::~DBusRealtimeKit() {
    MutexLock lock(lock_);
    if (bus_) {
        bus_.reset();
        // bus_ is dropped first, so no copy held by this object remains when the named connection
        // is closed.
        QDBusConnection::disconnectFromBus(QString::fromStdString(name_));
    }
}

bool DBusRealtimeKit::Connection(QDBusConnection& bus, std::string& why) {
    MutexLock lock(lock_);
    // A stored failure answers at once, without waiting on the timeout again.
    if (!unreachable_.empty()) {
        why = unreachable_;
        return false;
    }
    if (!bus_) {
        const QString name = QString::fromStdString(name_);
        if (address_.empty() && SystemBusSocketMissing()) {
            // No system bus on this machine (a container, a minimal
            // install): nothing to connect to, and no bus machinery started
            // for nothing.
            unreachable_ = "no system bus (" + SystemBusSocket() + ")";
            why = unreachable_;
            return false;
        }
        QDBusConnection made =
            address_.empty()
                ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                : QDBusConnection::connectToBus(QString::fromStdString(address_), name);
        if (!made.isConnected()) {
            const QDBusError error = made.lastError();
            unreachable_ = error.isValid() ? ErrorText(error.name(), error.message())
                                           : std::string("no connection to the bus");
            // Releases the name the failed attempt was made under.
            QDBusConnection::disconnectFromBus(name);
            why = unreachable_;
            return false;
        }
        bus_ = std::make_unique<QDBusConnection>(made);
    }
    // A copy of the handle, so that the blocking call below runs with the lock released.
    bus = *bus_;
    return true;
}

std::optional<QDBusMessage> DBusRealtimeKit::Call(const QDBusMessage& call, std::string& why) {
    QDBusConnection bus{QString()};
    if (!Connection(bus, why)) return std::nullopt;
    // The connection is shared between threads; the call waits on this one.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs_);
    if (reply.type() == QDBusMessage::ReplyMessage) return reply;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        why = ErrorText(reply.errorName(), reply.errorMessage());
        // Only bus-level errors mark the service gone; a refusal by RealtimeKit itself is not
        // kept, and later calls ask again.
        if (MeansUnreachable(reply.errorName())) {
            MutexLock lock(lock_);
            unreachable_ = why;
        }
    } else {
        why = "no answer";
    }
    return std::nullopt;
}

std::optional<RealtimeKitLimits> DBusRealtimeKit::Limits(std::string& why) {
    {
        MutexLock lock(lock_);
        if (limits_) return limits_;
    }
    auto property = [&](const char* name) -> std::optional<QVariant> {
        QDBusMessage get = QDBusMessage::createMethodCall(kRealtimeKitService, kRealtimeKitPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString::fromLatin1(kRealtimeKitInterface) << QString::fromLatin1(name);
        const std::optional<QDBusMessage> reply = Call(get, why);
        // Call has already set `why` when it failed; a reply without arguments is set here.
        if (!reply || reply->arguments().isEmpty()) {
            if (reply) why = std::string("no value for ") + name;
            return std::nullopt;
        }
        QVariant value = reply->arguments().constFirst();
        // Properties.Get wraps the value in a variant; it is unwrapped when it arrived so.
        if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
        return value;
    };
    const std::optional<QVariant> maxRealtime = property("MaxRealtimePriority");
    // The first property that fails ends the read and nothing is cached, so the next call reads
    // all three again.
    if (!maxRealtime) return std::nullopt;
    const std::optional<QVariant> minNice = property("MinNiceLevel");
    if (!minNice) return std::nullopt;
    const std::optional<QVariant> rttime = property("RTTimeUSecMax");
    if (!rttime) return std::nullopt;
    const RealtimeKitLimits limits{maxRealtime->toInt(), minNice->toInt(), rttime->toLongLong()};
    MutexLock lock(lock_);
    limits_ = limits;
    return limits;
}

RealtimeKitAnswer DBusRealtimeKit::Ask(const QDBusMessage& call) {
    RealtimeKitAnswer answer;
    // Any reply that is not an error grants; `reason` stays empty then.
    answer.granted = Call(call, answer.reason).has_value();
    return answer;
}

RealtimeKitAnswer DBusRealtimeKit::MakeThreadRealtime(pid_t tid, int priority) {
    QDBusMessage call = QDBusMessage::createMethodCall(kRealtimeKitService, kRealtimeKitPath,
                                                       kRealtimeKitInterface, "MakeThreadRealtime");
    // Signature (t, u): the thread id widened to unsigned 64 bits, the priority as unsigned 32
    // bits.
    call << QVariant::fromValue(quint64(tid)) << QVariant::fromValue(quint32(priority));
    return Ask(call);
}

RealtimeKitAnswer DBusRealtimeKit::MakeThreadHighPriority(pid_t tid, int nice) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kRealtimeKitService, kRealtimeKitPath, kRealtimeKitInterface, "MakeThreadHighPriority");
    // The nice value goes as signed (i), since a raise asks for a negative one.
    call << QVariant::fromValue(quint64(tid)) << QVariant::fromValue(qint32(nice));
    return Ask(call);
}

}  // namespace zt
