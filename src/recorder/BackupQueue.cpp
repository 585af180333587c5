#include "recorder/BackupQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/AtomicFile.h"
#include "recorder/SegmentFiles.h"

namespace zt {

namespace {

// A path that can be written as one line of the file.
bool FitsOnALine(std::string_view path) {
    return !path.empty() && path.find('\n') == std::string_view::npos &&
           path.find('\0') == std::string_view::npos;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `path` no longer names a segment file: nothing there (a dangling
// link counts), a folder component gone or replaced by a file, or something
// other than a regular file. A path that cannot be examined for another
// reason (the recording drive answers with EIO or EACCES) still counts as
// there: forgetting it would lose its backup for good.
bool SourceGone(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISREG(st.st_mode);
}

// The whole file, or nullopt with `error` set. A missing file is empty.
std::optional<std::string> ReadWhole(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        error = "Cannot read the file \"" + path + "\":\n" + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "Cannot read the file \"" + path + "\":\n" + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

BackupQueue::BackupQueue(std::string stateFile) : stateFile_(std::move(stateFile)) {
    if (!stateFile_.empty()) Load();
}

void BackupQueue::Load() {
    const std::optional<std::string> bytes = ReadWhole(stateFile_, loadError_);
    if (!bytes) return;
    std::string_view rest(*bytes);
    // A byte-order mark left by an editor is not part of the first path.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!FitsOnALine(line)) continue;
        std::string path(line);
        if (std::find(entries_.begin(), entries_.end(), path) == entries_.end())
            entries_.push_back(std::move(path));
    }
}

void BackupQueue::Save() {
    if (stateFile_.empty()) return;
    std::string bytes;
    for (const std::string& path : entries_) bytes += path + '\n';
    try {
        WriteFileAtomically(stateFile_, bytes);
        saveError_.clear();
        savePending_ = false;
    } catch (const std::exception& e) {
        saveError_ = e.what();
        savePending_ = true;
    }
}

bool BackupQueue::Add(const std::string& finishedPath) {
    const bool fits = FitsOnALine(finishedPath);
    const bool added =
        fits && std::find(entries_.begin(), entries_.end(), finishedPath) == entries_.end();
    if (added) entries_.push_back(finishedPath);
    if (added || savePending_) Save();
    return fits;
}

BackupFlush BackupQueue::Flush(const std::string& folder) {
    BackupFlush out;
    if (folder.empty()) return out;
    while (!entries_.empty()) {
        const std::string source = entries_.front();
        const std::string target = SegmentPath(folder, FileNameOf(source));
        // Copy first and ask about the source only when the copy failed: the
        // usual case costs no extra look-up, and a source removed just before
        // the copy is still told apart from a missing folder.
        const int error = CopyFileReplacing(source, target);
        if (error != 0 && !SourceGone(source)) {
            out.failure = BackupCopyFailure{source, target, error};
            break;
        }
        if (error == 0)
            out.copied.push_back(target);
        else
            out.dropped.push_back(source);
        entries_.erase(entries_.begin());
        Save();
    }
    return out;
}

}  // namespace zt
