/*
 * Tests TFrmPrioridade, a form that selects a process by the name typed in its edit and raises it.
 * First the prefix search FindItemByPrefix runs on plain lists, then the form runs over a
 * FakeProcTree and a privileged FakePrioritySystem. The tree decides the list, which
 * RefreshProcessList reads. SetEdProcesso moves the selection by prefix, and RaiseSelectedProcess
 * changes the fake kernel and reads the list again. dialogs.shown holds the boxes the form showed,
 * so a test can check for none or for exactly one.
 */
#include "priority/TFrmPrioridade.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/ResStrings.h"
#include "priority/PriorityFakes.h"
#include "support/ScriptedDialogs.h"

namespace zt::test {
namespace {

// ---- The prefix search ----------------------------------------------------------------------

struct PrefixCase {
    const char* name;
    std::vector<std::string> items;
    std::string text;
    int expected;
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
    *os << c.name;
}

class PrefixSearch : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixSearch, FindsTheFirstItemFromTheSecondOnThenTheFirst) {
    const PrefixCase& c = GetParam();
    EXPECT_EQ(FindItemByPrefix(c.items, c.text), c.expected);
}

// The search starts at index 1, runs to the end and only then tries index 0, ignoring case. So
// {abc, abd, ab} with ab gives 1, and an empty text matches item 1 first; -1 means no item begins
// with the text.
INSTANTIATE_TEST_SUITE_P(
    Table, PrefixSearch,
    testing::Values(
        PrefixCase{"MatchesAtZeroAndFive",
                   {"ZeltaTresona", "bash", "init", "zsh", "Xorg", "ZeltaTresonaB"},
                   "ZeltaTresona",
                   5},
        PrefixCase{"OnlyTheFirstMatches", {"ZeltaTresona", "bash", "init"}, "ZeltaTresona", 0},
        PrefixCase{"NoneMatches", {"bash", "init", "Zelta"}, "ZeltaTresona", -1},
        PrefixCase{"CaseIsIgnored", {"bash", "zELTAtRESONA"}, "ZeltaTresona", 1},
        PrefixCase{"AnEarlierPrefixMatchWins", {"abc", "abd", "ab"}, "ab", 1},
        PrefixCase{"TheTextLongerThanAName", {"Zelta", "ZeltaTres"}, "ZeltaTresona", -1},
        PrefixCase{"AnExactNameMatches", {"init", "ZeltaTresona"}, "ZeltaTresona", 1},
        PrefixCase{"OneItemIsBothFirstAndLast", {"ZeltaTresona"}, "zelta", 0},
        PrefixCase{"AnEmptyList", {}, "ZeltaTresona", -1},
        PrefixCase{"AnEmptyTextBeginsEveryItem", {"init", "bash"}, "", 1}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

// ---- The form over a process tree ------------------------------------------------------------

class PriorityForm : public testing::Test {
protected:
    // Six processes, two of them the recorder's name, at list positions 0
    // and 5; the fake kernel lets this user have -20.
    void SetUp() override {
        // List positions follow pid order, so pid 10 is at 0 and pid 15 at 5.
        const std::vector<std::pair<pid_t, std::string>> processes = {
            {10, "ZeltaTresona"}, {11, "bash"}, {12, "init"},
            {13, "zsh"},          {14, "Xorg"}, {15, "ZeltaTresona"}};
        for (const auto& [pid, name] : processes) {
            tree.Add(pid, name);
            kernel.processes[pid] = {};
        }
        // Privileged, so the raise goes straight to -20 and no limit is involved.
        kernel.privileged = true;
    }

    FakeProcTree tree;
    FakePrioritySystem kernel;
    ScriptedDialogs dialogs;
};

TEST_F(PriorityForm, TheLaterOfTwoRecorderNamesIsTheOneRaised) {
    TFrmPrioridade form(tree.root(), kernel);
    // The first read selects the first item before any text is typed.
    form.RefreshProcessList();
    EXPECT_EQ(form.ItemIndex(), 0);
    // Index 0 also matches, but the search from index 1 reaches 5 first.
    form.SetEdProcesso("ZeltaTresona");
    ASSERT_EQ(form.ItemIndex(), 5);
    EXPECT_EQ(form.Object(5).pid, 15);

    // Only pid 15 changes; pid 10, with the same name, keeps nice 0.
    EXPECT_TRUE(form.RaiseSelectedProcess());
    EXPECT_EQ(kernel.processes[15].nice, -20);
    EXPECT_EQ(kernel.processes[10].nice, 0);
    EXPECT_TRUE(dialogs.shown.empty());
    // The list was read again and the selection kept.
    EXPECT_EQ(form.Items().size(), 6u);
    EXPECT_EQ(form.ItemIndex(), 5);
}

TEST_F(PriorityForm, WithNothingSelectedTheRaiseIsAListErrorAndChangesNothing) {
    TFrmPrioridade form(tree.root(), kernel);
    form.RefreshProcessList();
    form.SetEdProcesso("Recorder");
    // No name begins with Recorder, so nothing is selected.
    EXPECT_EQ(form.ItemIndex(), -1);
    try {
        form.RaiseSelectedProcess();
        ADD_FAILURE() << "no list error";
    } catch (const Exception& error) {
        // The message carries the bad index, -1, and the throw comes before the fake kernel is
        // touched.
        EXPECT_EQ(error.message(), "List index out of bounds (-1)");
    }
    for (const auto& [pid, process] : kernel.processes) EXPECT_EQ(process.nice, 0) << pid;
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PriorityForm, ARefreshKeepsThePositionWithinTheNewList) {
    TFrmPrioridade form(tree.root(), kernel);
    form.RefreshProcessList();
    form.SetItemIndex(3);
    form.RefreshProcessList();
    EXPECT_EQ(form.ItemIndex(), 3);

    // Two processes ended: the position is past the end, the last one is taken.
    form.SetItemIndex(5);
    // Removing the folders makes the next refresh list only four processes.
    tree.Remove(14);
    tree.Remove(15);
    form.RefreshProcessList();
    EXPECT_EQ(form.Items(), (std::vector<std::string>{"ZeltaTresona", "bash", "init", "zsh"}));
    EXPECT_EQ(form.ItemIndex(), 3);

    form.SetEdProcesso("nothing");
    form.RefreshProcessList();
    // The edit matches nothing, and the refresh then lands on the first item.
    EXPECT_EQ(form.ItemIndex(), 0);
}

TEST_F(PriorityForm, ATreeThatCannotBeReadIsReportedOnceAndLeavesAnEmptyList) {
    TFrmPrioridade form(tree.root() + "/missing", kernel);
    // The folder does not exist: one information box, an empty list and no selection.
    form.RefreshProcessList();
    EXPECT_TRUE(form.Items().empty());
    EXPECT_EQ(form.ItemIndex(), -1);
    EXPECT_EQ(dialogs.shown,
              (std::vector<ShownDialog>{
                  {DialogKind::Information, LoadResString(msg::ProcessListReadError)}}));
}

TEST_F(PriorityForm, TheEditKeepsAtMost255Characters) {
    TFrmPrioridade form(tree.root(), kernel);
    form.SetEdProcesso(std::string(300, 'z'));
    EXPECT_EQ(form.EdProcesso(), std::string(255, 'z'));
    // Characters, not bytes: no character is cut in half.
    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
    form.SetEdProcesso(accented);
    // Each repeat is two bytes, so 255 characters end at byte 510 and no sequence is split.
    EXPECT_EQ(form.EdProcesso(), accented.substr(0, 2 * 255));
}

TEST_F(PriorityForm, TheCutTextStillFindsANameItBegins) {
    const std::string longName(255, 'q');
    // pid 20 comes after the six, at list position 6.
    tree.Add(20, longName);
    TFrmPrioridade form(tree.root(), kernel);
    form.RefreshProcessList();
    // The edit keeps the first 255 characters, which equal the name exactly, so it still matches.
    form.SetEdProcesso(longName + "tail beyond the edit's length");
    EXPECT_EQ(form.ItemIndex(), 6);
}

}  // namespace
}  // namespace zt::test
