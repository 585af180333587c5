// A backup folder that goes away (a USB drive pulled, a share down) for
// several segments and comes back: the failure is shown once, the copies it
// missed wait in a queue kept beside cfg.ini, and they are made when the
// folder returns, oldest first, each once, also after a restart.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "recorder/RecordingSessionFixture.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::ReadFileBytes;
using test::RecordingSessionTest;

class BackupIncidentTest : public RecordingSessionTest {
protected:
    BackupIncidentTest() {
        SetEventLogPath(logPath_);
        settings_.Copia = "S";
        settings_.LocalCopia = backup_;
        session_->UseBackupQueueFile(queueFile_);
        session_->WaitForFileWork();
    }
    ~BackupIncidentTest() override { SetEventLogPath(""); }

    // The event log's lines that hold `part`, in order.
    std::vector<std::string> LogLines(const std::string& part) const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(logPath_));
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) lines.push_back(line);
        return lines;
    }
    // The backup copies the event log says were made, by file name.
    std::vector<std::string> CopiesLogged() const {
        std::vector<std::string> names;
        for (const std::string& line : LogLines("Cópia de segurança feita: "))
            names.push_back(line.substr(line.find(backup_) + backup_.size() + 1,
                                        std::string("0812121530a0812121540.mp3").size()));
        return names;
    }
    std::vector<std::string> Queued() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(queueFile_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Three segments finished while the backup folder is away.
    void RecordThreeCutsFrom(int minute) {
        StartAt(At(8, 15, minute, 0));
        for (int cut = 1; cut <= 3; ++cut) {
            Capture(100);
            if (cut < 3)
                RotateAt(At(8, 15, minute + 10 * cut, 0));
            else
                StopAt(At(8, 15, minute + 10 * cut, 0));
        }
    }
    void ExpectCopiesOf(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            EXPECT_EQ(ReadFileBytes(backup_ + "/" + name), ReadFileBytes(InLocal(name))) << name;
    }

    std::string backup_ = dir_.file("Backup");
    std::string queueFile_ = dir_.file(kBackupQueueFileName);
    std::string logPath_ = dir_.file("events.log");
};

TEST_F(BackupIncidentTest, CopiesMissedWhileTheFolderWasAwayAreMadeInOrderOnceItReturns) {
    RecordThreeCutsFrom(0);
    const std::vector<std::string> names = {
        "0812121500a0812121510.mp3", "0812121510a0812121520.mp3", "0812121520a0812121530.mp3"};
    // One box for the whole incident, every failure in the event log.
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, DialogKind::Error);
    EXPECT_NE(dialogs_.shown[0].text.find(backup_ + "/" + names[0]), std::string::npos)
        << dialogs_.shown[0].text;
    EXPECT_NE(dialogs_.shown[0].text.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(LogLines("Não foi possível copiar").size(), 3u);
    EXPECT_EQ(LogLines("Cópia de segurança pendente: ").size(), 3u);
    EXPECT_EQ(session_->BackupsWaiting(), 3u);
    EXPECT_TRUE(session_->BackupRetry().isActive());
    EXPECT_EQ(Queued(),
              (std::vector<std::string>{InLocal(names[0]), InLocal(names[1]), InLocal(names[2])}));
    EXPECT_TRUE(session_->Incidents().IsOpen(IncidentKind::BackupCopy));

    // Still away at a retry: nothing more is shown.
    session_->RetryPendingBackups();
    session_->WaitForFileWork();
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_TRUE(dialogs_.closed.empty());

    // Back: the next retry makes the three, oldest first, and the box
    // closes itself.
    fs::create_directory(backup_);
    session_->RetryPendingBackups();
    session_->WaitForFileWork();
    EXPECT_EQ(CopiesLogged(), names);
    ExpectCopiesOf(names);
    EXPECT_EQ(dialogs_.closed, std::vector<std::string>{dialogs_.shown[0].text});
    EXPECT_FALSE(session_->Incidents().IsOpen(IncidentKind::BackupCopy));
    EXPECT_EQ(session_->BackupsWaiting(), 0u);
    EXPECT_FALSE(session_->BackupRetry().isActive());
    EXPECT_TRUE(Queued().empty());

    // Each once: later retries and segments copy only what is new.
    session_->RetryPendingBackups();
    StartAt(At(8, 15, 40, 0));
    Capture(100);
    StopAt(At(8, 15, 50, 0));
    std::vector<std::string> all = names;
    all.push_back("0812121540a0812121550.mp3");
    EXPECT_EQ(CopiesLogged(), all);
    EXPECT_EQ(dialogs_.shown.size(), 1u);
}

TEST_F(BackupIncidentTest, CopiesStillOwedAtARestartAreMadeByTheNextRun) {
    RecordThreeCutsFrom(0);
    ASSERT_EQ(session_->BackupsWaiting(), 3u);

    // The program ends with the folder still away, and starts again once
    // it is back: the queue kept beside cfg.ini is made at start-up,
    // before the segments an earlier run left unfinished.
    session_.reset();
    fs::create_directory(backup_);
    session_ = std::make_unique<RecordingSession>(settings_, wave_, mp3_, view_);
    session_->UseBackupQueueFile(queueFile_);
    session_->FinishOrphanSegments();
    session_->WaitForFileWork();
    const std::vector<std::string> names = {
        "0812121500a0812121510.mp3", "0812121510a0812121520.mp3", "0812121520a0812121530.mp3"};
    EXPECT_EQ(CopiesLogged(), names);
    ExpectCopiesOf(names);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(session_->BackupsWaiting(), 0u);

    // And a third run has nothing left to copy.
    session_ = std::make_unique<RecordingSession>(settings_, wave_, mp3_, view_);
    session_->UseBackupQueueFile(queueFile_);
    session_->FinishOrphanSegments();
    session_->WaitForFileWork();
    EXPECT_EQ(CopiesLogged(), names);
}

TEST_F(BackupIncidentTest, AQueuedSegmentRemovedMeanwhileIsDroppedAndTheRestAreCopied) {
    RecordThreeCutsFrom(0);
    fs::remove(InLocal("0812121510a0812121520.mp3"));
    fs::create_directory(backup_);
    session_->RetryPendingBackups();
    session_->WaitForFileWork();
    EXPECT_EQ(CopiesLogged(),
              (std::vector<std::string>{"0812121500a0812121510.mp3", "0812121520a0812121530.mp3"}));
    ASSERT_EQ(LogLines("abandonada").size(), 1u);
    EXPECT_NE(LogLines("abandonada")[0].find("0812121510a0812121520.mp3"), std::string::npos);
    EXPECT_TRUE(Queued().empty());
}

}  // namespace
}  // namespace zt
