#include "platform/EventLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/ThreadAnnotations.h"

namespace zt {

namespace {

struct LogState {
    Mutex lock;
    std::string path GUARDED_BY(lock);
    uint64_t limit GUARDED_BY(lock) = kEventLogRotateBytes;
};

LogState& State() {
    static LogState state;
    return state;
}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

// `fd` is the log at `path`, opened for appending. When it has reached
// `limit`, it is renamed aside and a new file opened in its place; returns
// the descriptor to append to: the new file, or `fd` itself (the full file,
// under whichever name it now has) when the rename or the new file failed.
int RotateIfFull(int fd, const std::string& path, uint64_t limit) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) < limit) return fd;
    if (::rename(path.c_str(), (path + kEventLogOldSuffix).c_str()) != 0) return fd;
    const int fresh = OpenForAppend(path);
    if (fresh < 0) return fd;
    ::close(fd);
    return fresh;
}

}  // namespace

void SetEventLogPath(const std::string& path) {
    LogState& state = State();
    MutexLock guard(state.lock);
    state.path = path;
}

std::string EventLogPath() {
    LogState& state = State();
    MutexLock guard(state.lock);
    return state.path;
}

uint64_t EventLogLimit() {
    LogState& state = State();
    MutexLock guard(state.lock);
    return state.limit;
}

void SetEventLogLimitForTest(uint64_t bytes) {
    LogState& state = State();
    MutexLock guard(state.lock);
    state.limit = bytes > 0 ? bytes : kEventLogRotateBytes;
}

void LogEvent(const std::string& text) {
    const TDateTime now = CurrentClock().Now();
    std::string line = FormatDate(now) + " " + FormatTime(now) + " ";
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    LogState& state = State();
    MutexLock guard(state.lock);
    std::fputs(("Zelta Tresona: " + line).c_str(), stderr);
    if (state.path.empty()) return;
    int fd = OpenForAppend(state.path);
    if (fd < 0) return;
    fd = RotateIfFull(fd, state.path, state.limit);
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) break;
        data += n;
        left -= size_t(n);
    }
    ::close(fd);
}

}  // namespace zt
