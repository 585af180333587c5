// The event log: its lines, and its rotation, which keeps a recorder that
// runs for years from filling its disk with its own log while never losing
// a line to it.

#include "platform/EventLog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/TempDir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// A log in a folder of its own, at a fixed time, so every line has a known
// length: "08/12/2012 15:30:12 " and the text and a line end.
class EventLogTest : public ::testing::Test {
protected:
    EventLogTest() {
        previousClock_ = SetClock(&clock_);
        SetEventLogPath(Log());
    }
    ~EventLogTest() override {
        SetEventLogPath("");
        SetEventLogLimitForTest(0);
        SetClock(previousClock_);
    }
    std::string Log() const { return dir_.file(kEventLogName); }
    std::string Old() const { return Log() + kEventLogOldSuffix; }
    static std::string Line(const std::string& text) {
        return "08/12/2012 15:30:12 " + text + "\n";
    }
    // A file of `size` bytes, written at once (sparse: no time spent).
    static void MakeFileOfSize(const std::string& path, uint64_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }

    test::TempDir dir_;
    ManualClock clock_{EncodeDateTime(2012, 12, 8, 15, 30, 12)};
    Clock* previousClock_ = nullptr;
};

TEST_F(EventLogTest, LinesCarryTheDateAndTimeAndLineBreaksBecomeSpaces) {
    LogEvent("Gravação parada.");
    LogEvent("two\nlines\r");
    EXPECT_EQ(test::ReadFileBytes(Log()), Line("Gravação parada.") + Line("two lines "));
}

TEST_F(EventLogTest, TheProgramRotatesAtTenMebibytes) {
    // The limit the program runs with, not one a test set.
    EXPECT_EQ(kEventLogRotateBytes, 10u * 1024 * 1024);
    EXPECT_EQ(EventLogLimit(), kEventLogRotateBytes);
    // One byte short of it: the line goes on the end of the file.
    MakeFileOfSize(Log(), kEventLogRotateBytes - 1);
    LogEvent("below");
    EXPECT_FALSE(fs::exists(Old()));
    EXPECT_EQ(fs::file_size(Log()), kEventLogRotateBytes - 1 + Line("below").size());
    // Now past it: the next line begins a new file, the full one is kept.
    LogEvent("after");
    EXPECT_EQ(test::ReadFileBytes(Log()), Line("after"));
    ASSERT_TRUE(fs::exists(Old()));
    EXPECT_EQ(fs::file_size(Old()), kEventLogRotateBytes - 1 + Line("below").size());
}

TEST_F(EventLogTest, RotationKeepsTwoFilesAndNoLineIsLost) {
    // Room for two lines of 31 bytes ("08/12/2012 15:30:12 ", 10 and the
    // line end).
    const std::string first = "line 0001.";
    ASSERT_EQ(Line(first).size(), 31u);
    SetEventLogLimitForTest(62);
    std::vector<std::string> written;
    for (int n = 1; n <= 7; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "line %04d.", n);
        written.push_back(Line(text));
        LogEvent(text);
    }
    // Lines 1-2 full, 3-4 full, 5-6 full (kept), 7 in the new file: the
    // oldest files were dropped one at a time, the last two are whole.
    EXPECT_EQ(test::ReadFileBytes(Old()), written[4] + written[5]);
    EXPECT_EQ(test::ReadFileBytes(Log()), written[6]);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{kEventLogName,
                                               std::string(kEventLogName) + kEventLogOldSuffix}));

    // Exactly at the limit counts as full; a byte below does not.
    struct Case {
        uint64_t size;
        bool rotates;
    };
    for (const Case c : {Case{61, false}, Case{62, true}, Case{63, true}}) {
        SCOPED_TRACE(c.size);
        fs::remove(Old());
        MakeFileOfSize(Log(), c.size);
        LogEvent(first);
        EXPECT_EQ(fs::exists(Old()), c.rotates);
        EXPECT_EQ(fs::file_size(Log()), c.rotates ? 31u : c.size + 31u);
    }
}

TEST_F(EventLogTest, ALogThatCannotBeRenamedTakesTheLineAllTheSame) {
    SetEventLogLimitForTest(60);
    const std::string full(70, 'x');
    test::WriteFileBytes(Log(), full);
    // A folder where the old log would go: the rename is refused.
    fs::create_directory(Old());
    test::WriteFileBytes(Old() + "/inside", "");
    LogEvent("still here");
    EXPECT_EQ(test::ReadFileBytes(Log()), full + Line("still here"));
    EXPECT_TRUE(fs::is_directory(Old()));
    // Once the way is clear, the next line rotates.
    fs::remove_all(Old());
    LogEvent("rotated");
    EXPECT_EQ(test::ReadFileBytes(Old()), full + Line("still here"));
    EXPECT_EQ(test::ReadFileBytes(Log()), Line("rotated"));
}

TEST_F(EventLogTest, ALimitOfZeroRestoresTheProgramsOwn) {
    SetEventLogLimitForTest(100);
    EXPECT_EQ(EventLogLimit(), 100u);
    SetEventLogLimitForTest(0);
    EXPECT_EQ(EventLogLimit(), kEventLogRotateBytes);
}

}  // namespace
}  // namespace zt
