// The incident board: one box per incident, closed when the operation
// succeeds again; the history with lengths until acknowledged.

#include "alarms/IncidentBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/ScriptedDialogs.h"

namespace zt {
namespace {

// Puts a ManualClock at a fixed moment in place of the global clock and restores the previous one
// afterwards, so the incidents' times and lengths are exact. ScriptedDialogs records each box
// shown and closed.
class IncidentBoardTest : public ::testing::Test {
protected:
    IncidentBoardTest() { previous_ = SetClock(&clock_); }
    ~IncidentBoardTest() override { SetClock(previous_); }

    ManualClock clock_{EncodeDate(2012, 12, 8) + EncodeTime(15, 30, 0, 0)};
    Clock* previous_ = nullptr;
    test::ScriptedDialogs dialogs_;
    IncidentBoard board_;
};

TEST_F(IncidentBoardTest, RepeatedFailuresShowOneBoxThatClosesWhenTheOperationSucceeds) {
    int changes = 0;
    board_.OnChanged = [&] { ++changes; };
    // Fail returns true only when it opens a new incident; a repeat of an open kind returns false
    // and shows no box.
    EXPECT_TRUE(board_.Fail(IncidentKind::BackupCopy, "copy a failed"));
    EXPECT_FALSE(board_.Fail(IncidentKind::BackupCopy, "copy a failed"));
    clock_.AdvanceSeconds(600);
    // A new text for an open incident updates its history line without showing a second box.
    EXPECT_FALSE(board_.Fail(IncidentKind::BackupCopy, "copy b failed"));
    // Another operation's failure is an incident of its own.
    EXPECT_TRUE(board_.Fail(IncidentKind::Export, "export failed", DialogKind::Warning));
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_EQ(dialogs_.shown[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs_.shown[0].text, "copy a failed");
    EXPECT_EQ(dialogs_.shown[1].kind, DialogKind::Warning);
    ASSERT_EQ(board_.History().size(), 2u);
    EXPECT_EQ(board_.History()[0].failures, 3);
    EXPECT_EQ(board_.History()[0].text, "copy b failed") << "the latest failure";
    // The first failure, the changed text and the Export failure count, which makes 3.
    EXPECT_EQ(changes, 3) << "a repeated text changes nothing";

    clock_.AdvanceSeconds(3725);
    const std::optional<double> length = board_.Succeed(IncidentKind::BackupCopy);
    ASSERT_TRUE(length.has_value());
    // The length runs from the first failure: 600 + 3725 = 4325 s.
    EXPECT_NEAR(*length, 4325, 1e-3);
    // The box closed is the one shown, under its first text, though the history holds the latest
    // one.
    EXPECT_EQ(dialogs_.closed, std::vector<std::string>{"copy a failed"});
    EXPECT_FALSE(board_.IsOpen(IncidentKind::BackupCopy));
    EXPECT_TRUE(board_.IsOpen(IncidentKind::Export));
    // A success with nothing open heals nothing.
    EXPECT_FALSE(board_.Succeed(IncidentKind::BackupCopy).has_value());
    EXPECT_FALSE(board_.Succeed(IncidentKind::Capture).has_value());
    EXPECT_EQ(dialogs_.closed.size(), 1u);

    // After it healed, a new failure is a new incident with its own box.
    EXPECT_TRUE(board_.Fail(IncidentKind::BackupCopy, "copy c failed"));
    EXPECT_EQ(dialogs_.shown.size(), 3u);
    EXPECT_EQ(board_.History().size(), 3u);
}

TEST_F(IncidentBoardTest, TheLinesTellSinceWhenAndHowLongUntilAcknowledged) {
    board_.Fail(IncidentKind::Capture, "no card");
    // 86400 + 3600 + 60 + 1 = 90061 s, so the incident ends a day later at 16:31:01 and its length
    // reads 25:01:01, because hours do not wrap at 24.
    clock_.AdvanceSeconds(90061);  // a day, an hour, a minute and a second
    board_.Succeed(IncidentKind::Capture);
    board_.Fail(IncidentKind::Write, "disk full");
    EXPECT_EQ(board_.Lines(),
              (std::vector<std::string>{"De 08/12/2012 15:30:00 a 16:31:01 (25:01:01): no card",
                                        "Desde 09/12/2012 16:31:01: disk full"}));
    // The predicate selects which incidents get a line; here only the healed one.
    EXPECT_EQ(board_.Lines([](const Incident& incident) { return !incident.healed; }),
              std::vector<std::string>{"De 08/12/2012 15:30:00 a 16:31:01 (25:01:01): no card"});

    // Acknowledged: the healed one is forgotten, the open one stays.
    board_.Acknowledge();
    ASSERT_EQ(board_.History().size(), 1u);
    EXPECT_EQ(board_.History()[0].kind, IncidentKind::Write);
    EXPECT_FALSE(board_.History()[0].healed);
}

TEST_F(IncidentBoardTest, UnacknowledgedForMonthsItKeepsTheNewestHealedOnly) {
    board_.Fail(IncidentKind::Write, "still failing");
    // One incident stays open while kMaxHealed + 20 others heal. Only the newest kMaxHealed healed
    // ones are kept, so "copy 0" to "copy 19" are dropped and "copy 20" follows the open one.
    const size_t incidents = IncidentBoard::kMaxHealed + 20;
    for (size_t i = 0; i < incidents; ++i) {
        board_.Fail(IncidentKind::BackupCopy, "copy " + std::to_string(i));
        clock_.AdvanceSeconds(600);
        board_.Succeed(IncidentKind::BackupCopy);
    }
    ASSERT_EQ(board_.History().size(), IncidentBoard::kMaxHealed + 1);
    EXPECT_EQ(board_.History().front().text, "still failing") << "open ones stay";
    EXPECT_EQ(board_.History()[1].text, "copy 20");
    EXPECT_EQ(board_.History().back().text, "copy " + std::to_string(incidents - 1));
}

TEST(IncidentLengthText, HoursGoPastADay) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},    {-3, "00:00:00"},    {59.6, "00:01:00"},
                 {3599, "00:59:59"}, {90061, "25:01:01"}, {3600.0 * 1000, "1000:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(IncidentLengthText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace zt
