#pragma once
// The one wait of the tests: runs the main thread's event loop until a
// condition holds. Its limit only keeps a broken program from hanging the
// run; nothing is measured by it. A condition that never holds within the
// limit fails the running test (and answers false, for an ASSERT to stop
// the test there).

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace zt::test {

inline constexpr std::chrono::milliseconds kRunUntilLimit = std::chrono::seconds(60);

inline bool RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = kRunUntilLimit) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll, deadline;
    // Polled as well as checked after each event: what another thread
    // changes posts no event.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, [&] { loop.quit(); });
    poll.start(2);
    deadline.setSingleShot(true);
    deadline.start(limit);
    loop.exec();
    if (done()) return true;
    ADD_FAILURE() << "waited " << limit.count() << " ms for a condition that never held";
    return false;
}

// Runs the main thread's event loop for `span` (the displays and timers
// run meanwhile).
inline void RunFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace zt::test
