// The queue of backup copies still owed, over real folders: a backup folder
// that is missing and comes back, a name in it that refuses a file, a state
// file that cannot be read or written. Missing folders, folders in the way
// and paths under a regular file refuse even root, so these faults are real
// wherever the tests run.

#include "recorder/BackupQueue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using Paths = std::vector<std::string>;

class BackupQueueTest : public ::testing::Test {
protected:
    BackupQueueTest() {
        local = (dir.path() / "Audio").string();
        backup = (dir.path() / "Copia").string();  // made by the tests that want it
        state = dir.file(kBackupQueueFileName);
        fs::create_directory(local);
    }

    // A finished segment in the recording folder, holding bytes of its own.
    std::string Segment(const std::string& name) {
        const std::string path = local + "/" + name;
        WriteFileBytes(path, "ID3 audio of " + name);
        return path;
    }
    std::string BackupOf(const std::string& name) const { return backup + "/" + name; }

    test::TempDir dir;
    std::string local;
    std::string backup;
    std::string state;
    const Paths names = {"0812121530a0812121540.mp3", "0812121540a0812121550.mp3",
                         "0812121550a0812121600.mp3"};
};

TEST_F(BackupQueueTest, KeepsCopiesWhileTheFolderIsMissingAndMakesThemInOrderOnceItIsBack) {
    BackupQueue queue(state);
    Paths sources;
    for (const std::string& name : names) {
        sources.push_back(Segment(name));
        EXPECT_TRUE(queue.Add(sources.back()));
    }
    EXPECT_EQ(queue.Entries(), sources);
    EXPECT_EQ(ReadFileBytes(state), sources[0] + "\n" + sources[1] + "\n" + sources[2] + "\n");

    // No folder set: nothing is tried.
    const BackupFlush none = queue.Flush("");
    EXPECT_TRUE(none.copied.empty());
    EXPECT_FALSE(none.failure);
    EXPECT_EQ(queue.Size(), 3u);

    // Still missing: the oldest fails and everything stays.
    const BackupFlush missing = queue.Flush(backup);
    EXPECT_TRUE(missing.copied.empty());
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->source, sources[0]);
    EXPECT_EQ(missing.failure->target, BackupOf(names[0]));
    EXPECT_EQ(missing.failure->error, ENOENT);
    EXPECT_EQ(queue.Entries(), sources);

    ASSERT_TRUE(fs::create_directory(backup));
    const BackupFlush back = queue.Flush(backup);
    EXPECT_EQ(back.copied, (Paths{BackupOf(names[0]), BackupOf(names[1]), BackupOf(names[2])}));
    EXPECT_TRUE(back.dropped.empty());
    EXPECT_FALSE(back.failure);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(BackupOf(name)), "ID3 audio of " + name) << name;
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(ReadFileBytes(state), "");
    EXPECT_FALSE(queue.SavePending());

    // Each copy is made once: removing one shows a second flush does not
    // make it again.
    fs::remove(BackupOf(names[1]));
    const BackupFlush again = queue.Flush(backup);
    EXPECT_TRUE(again.copied.empty());
    EXPECT_FALSE(fs::exists(BackupOf(names[1])));
}

TEST_F(BackupQueueTest, ARestartKeepsTheQueueAndCopiesEachOnce) {
    Paths sources;
    {
        BackupQueue before(state);
        for (const std::string& name : names) before.Add(sources.emplace_back(Segment(name)));
        EXPECT_TRUE(before.Flush(backup).failure);
    }

    ASSERT_TRUE(fs::create_directory(backup));
    {
        BackupQueue restarted(state);
        EXPECT_EQ(restarted.LastLoadError(), "");
        EXPECT_EQ(restarted.Entries(), sources);
        EXPECT_EQ(restarted.Flush(backup).copied.size(), 3u);
    }

    for (const std::string& name : names) fs::remove(BackupOf(name));
    BackupQueue second(state);
    EXPECT_TRUE(second.Empty());
    EXPECT_TRUE(second.Flush(backup).copied.empty());
    for (const std::string& name : names) EXPECT_FALSE(fs::exists(BackupOf(name))) << name;
}

TEST_F(BackupQueueTest, AFailedCopyStopsTheFlushAndKeepsItAndTheRestInOrder) {
    ASSERT_TRUE(fs::create_directory(backup));
    // A folder under the second segment's name: the copy cannot replace it.
    ASSERT_TRUE(fs::create_directory(BackupOf(names[1])));
    BackupQueue queue(state);
    Paths sources;
    for (const std::string& name : names) queue.Add(sources.emplace_back(Segment(name)));

    const BackupFlush stopped = queue.Flush(backup);
    EXPECT_EQ(stopped.copied, Paths{BackupOf(names[0])});
    ASSERT_TRUE(stopped.failure);
    EXPECT_EQ(stopped.failure->source, sources[1]);
    EXPECT_EQ(stopped.failure->target, BackupOf(names[1]));
    EXPECT_NE(stopped.failure->error, 0);
    EXPECT_FALSE(fs::exists(BackupOf(names[2])));
    EXPECT_EQ(queue.Entries(), (Paths{sources[1], sources[2]}));
    EXPECT_EQ(ReadFileBytes(state), sources[1] + "\n" + sources[2] + "\n");

    fs::remove(BackupOf(names[1]));
    fs::remove(BackupOf(names[0]));  // made already: must not be made again
    const BackupFlush rest = queue.Flush(backup);
    EXPECT_EQ(rest.copied, (Paths{BackupOf(names[1]), BackupOf(names[2])}));
    EXPECT_FALSE(fs::exists(BackupOf(names[0])));
    EXPECT_TRUE(queue.Empty());
}

TEST_F(BackupQueueTest, ForgetsSourcesThatNoLongerExist) {
    const std::string kept = Segment("0812121500a0812121510.mp3");
    const std::string deleted = Segment("0812121510a0812121520.mp3");
    const std::string replaced = Segment("0812121520a0812121530.mp3");
    const std::string last = Segment("0812121530a0812121540.mp3");
    BackupQueue queue(state);
    for (const std::string& path : {deleted, kept, replaced, last}) queue.Add(path);
    fs::remove(deleted);
    fs::remove(replaced);
    fs::create_directory(replaced);  // no longer a segment file

    // A gone source is forgotten even while the folder is missing, so it
    // never holds the queue up; the next one still fails there.
    const BackupFlush whileMissing = queue.Flush(backup);
    EXPECT_EQ(whileMissing.dropped, Paths{deleted});
    EXPECT_TRUE(whileMissing.copied.empty());
    ASSERT_TRUE(whileMissing.failure);
    EXPECT_EQ(whileMissing.failure->source, kept);
    EXPECT_EQ(queue.Entries(), (Paths{kept, replaced, last}));

    ASSERT_TRUE(fs::create_directory(backup));
    const BackupFlush flush = queue.Flush(backup);
    EXPECT_EQ(flush.copied, (Paths{BackupOf("0812121500a0812121510.mp3"),
                                   BackupOf("0812121530a0812121540.mp3")}));
    EXPECT_EQ(flush.dropped, Paths{replaced});
    EXPECT_FALSE(flush.failure);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(ReadFileBytes(state), "");
}

TEST_F(BackupQueueTest, QueuesAPathOnceAndRefusesOnesThatCannotBeALine) {
    BackupQueue queue(state);
    const std::string a = Segment(names[0]);
    const std::string b = Segment(names[1]);
    EXPECT_TRUE(queue.Add(a));
    EXPECT_TRUE(queue.Add(b));
    EXPECT_TRUE(queue.Add(a));
    EXPECT_EQ(queue.Entries(), (Paths{a, b}));
    EXPECT_EQ(ReadFileBytes(state), a + "\n" + b + "\n");

    for (const std::string& bad : {std::string(), local + "/two\nlines.mp3",
                                   local + "/nul" + std::string(1, '\0') + ".mp3"}) {
        EXPECT_FALSE(queue.Add(bad)) << bad;
    }
    EXPECT_EQ(queue.Entries(), (Paths{a, b}));
    EXPECT_EQ(ReadFileBytes(state), a + "\n" + b + "\n");
}

TEST_F(BackupQueueTest, LoadingSkipsMalformedLines) {
    const std::string a = local + "/a.mp3";
    const std::string b = local + "/b.mp3";
    const std::string c = local + "/c.mp3";
    WriteFileBytes(state, "\xEF\xBB\xBF" + a + "\n\n" + b + "\r\n" + "x" + std::string(1, '\0') +
                              "y\n" + a + "\n" + c);  // the last line has no line break
    BackupQueue queue(state);
    EXPECT_EQ(queue.LastLoadError(), "");
    EXPECT_EQ(queue.Entries(), (Paths{a, b, c}));
}

// A state file that cannot be read or written never stops the recorder: the
// queue works in memory, reports the failed save and saves once it can.
TEST_F(BackupQueueTest, AStateFileThatCannotBeReadIsAnEmptyQueueThatStillWorks) {
    fs::create_directory(state);  // a folder where the file should be
    BackupQueue queue(state);
    EXPECT_TRUE(queue.Empty());
    EXPECT_NE(queue.LastLoadError(), "");

    const std::string a = Segment(names[0]);
    EXPECT_TRUE(queue.Add(a));
    EXPECT_EQ(queue.Entries(), Paths{a});
    EXPECT_TRUE(queue.SavePending());
    EXPECT_NE(queue.LastSaveError(), "");

    ASSERT_TRUE(fs::create_directory(backup));
    EXPECT_EQ(queue.Flush(backup).copied, Paths{BackupOf(names[0])});
    EXPECT_TRUE(queue.Empty());
}

TEST_F(BackupQueueTest, AFailedSaveKeepsTheEntriesAndIsRetriedAtTheNextChange) {
    struct Case {
        const char* what;
        std::string stateFile;
        std::string blocker;  // a regular file in the way, or ""
        bool readable;        // a missing file reads as an empty queue
    };
    const std::string file = dir.file("a-file");
    const Case cases[] = {
        {"folder missing", dir.file("gone") + "/" + kBackupQueueFileName, "", true},
        {"folder is a file", file + "/" + kBackupQueueFileName, file, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.blocker.empty()) WriteFileBytes(c.blocker, "not a folder");
        BackupQueue queue(c.stateFile);
        EXPECT_TRUE(queue.Empty());
        EXPECT_EQ(queue.LastLoadError().empty(), c.readable) << queue.LastLoadError();
        const std::string a = Segment(names[0]);
        const std::string b = Segment(names[1]);
        EXPECT_TRUE(queue.Add(a));
        EXPECT_TRUE(queue.Add(b));
        EXPECT_EQ(queue.Entries(), (Paths{a, b}));
        EXPECT_TRUE(queue.SavePending());
        EXPECT_NE(queue.LastSaveError(), "");

        // The folder appears: the next Add saves the whole queue, even one
        // that adds nothing.
        if (!c.blocker.empty()) fs::remove(c.blocker);
        fs::create_directories(fs::path(c.stateFile).parent_path());
        EXPECT_TRUE(queue.Add(a));
        EXPECT_FALSE(queue.SavePending());
        EXPECT_EQ(queue.LastSaveError(), "");
        EXPECT_EQ(BackupQueue(c.stateFile).Entries(), (Paths{a, b}));
    }
}

}  // namespace
}  // namespace zt
