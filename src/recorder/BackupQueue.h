#pragma once
// The finished segments whose backup copy could not be made yet.
//
// A backup folder comes and goes: a USB drive is unplugged, a network share
// drops for an hour. A finished segment whose copy failed then is queued
// here, and the copies are made when the folder is back, oldest first, each
// once, so the backup ends up as complete as the recordings.
//
// The queue lives in memory and in a small text file beside cfg.ini, so a
// restart (a power cut while the drive is away) keeps it. The file holds
// one path per line, UTF-8 as cfg.ini's folders are, each line ending in
// "\n", oldest first. A path holding a line break or a NUL byte cannot be
// written as a line and is refused; on loading, an empty line, a line
// holding a NUL byte, or a path already read is skipped; a "\r" before the
// line break and a byte-order mark at the start (a hand edit) are ignored.
// Every change is saved at once and atomically (a crash leaves the old file
// or the new one). Once the last entry is copied the file stays, empty: an
// empty file and a missing one both mean an empty queue.
//
// Nothing here throws for the file: the recorder must start and must go on
// recording with a broken disk. A file that cannot be read gives an empty
// queue (LastLoadError says why); a save that fails keeps the queue in
// memory, is reported by LastSaveError and is tried again at the next
// change.
//
// Threads: constructed on any thread; after that used by one thread at a
// time (the recorder's file worker), with no lock inside. Flush blocks on the
// file system for as long as the copies take.

#include <optional>
#include <string>
#include <vector>

namespace zt {

// The name of the queue's file beside cfg.ini.
inline constexpr const char* kBackupQueueFileName = "CopiasPendentes.txt";

struct BackupCopyFailure {
    std::string source;  // the queued finished segment
    std::string target;  // the backup path that was tried
    int error = 0;       // the errno of the failed copy
};

struct BackupFlush {
    std::vector<std::string> copied;  // the backup paths made, in order
    // Queued sources that no longer exist (retention removed them, the
    // operator deleted them): forgotten, in order.
    std::vector<std::string> dropped;
    // The copy that failed: the flush stopped there, and it and every later
    // entry stay queued.
    std::optional<BackupCopyFailure> failure;
};

class BackupQueue {
public:
    // Loads the queue from `stateFile` ("" keeps it in memory only). A missing
    // file is an empty queue; a file that cannot be read is an empty queue
    // too (see LastLoadError), and a malformed line is skipped. Never throws.
    explicit BackupQueue(std::string stateFile);

    // Appends a finished segment (its final path) whose copy failed and saves
    // the queue. A path already queued is not added twice; an empty path or
    // one holding a line break or a NUL byte is refused. True when the path
    // is queued afterwards (added now or before). A save still owed from an
    // earlier failure is tried here even when nothing was added.
    bool Add(const std::string& finishedPath);

    // Makes the queued copies into `folder`, oldest first: the target is
    // SegmentPath(folder, the source's file name), and an older file of that
    // name is replaced (CopyFileReplacing). Each copy made leaves the queue
    // and the queue is saved. A source that no longer exists (or is no
    // longer a regular file) is dropped. The first copy that fails for
    // another reason stops the flush (the folder is still missing or full)
    // and is returned; it and the rest stay queued in order. An empty
    // `folder` makes nothing.
    BackupFlush Flush(const std::string& folder);

    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }
    // The queued sources, oldest first.
    std::vector<std::string> Entries() const { return entries_; }

    const std::string& StateFile() const { return stateFile_; }
    // Why the file could not be read at construction ("" when it was read or
    // did not exist).
    const std::string& LastLoadError() const { return loadError_; }
    // Why the last save failed ("" when it succeeded or none was needed).
    const std::string& LastSaveError() const { return saveError_; }
    // Whether the file lags behind the queue in memory (a save failed).
    bool SavePending() const { return savePending_; }

private:
    void Load();
    void Save();

    std::string stateFile_;
    std::vector<std::string> entries_;
    std::string loadError_;
    std::string saveError_;
    bool savePending_ = false;
};

}  // namespace zt
