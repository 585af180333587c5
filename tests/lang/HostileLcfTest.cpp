// Crafted language files that point many entries at one large piece of
// themselves: the reader copies at most a few times a file's size, reads
// windows one entry at a time, and refuses a file made only to exhaust it,
// while real files of the same sizes read whole.

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "LcfBuilder.h"
#include "lang/HostileLcf.h"
#include "lang/Lcf.h"
#include "lang/LcfTestSupport.h"
#include "lang/PeResources.h"
#include "lang/Translate.h"
#include "platform/ResStrings.h"
#include "support/TempDir.h"

namespace zt {
namespace {

using test::Language;
using test::Le32;

constexpr int kNoDevice = 28160;

// The real resources the crafted files are built around: two languages, a
// numbered string and a window class for a plain widget ("QWIDGET").
std::map<std::string, std::string> RealResources() {
    return lcf::BuildResources(
        {Language(1046,
                  "[strings]\n28160 = Nenhum dispositivo\n[QWidget]\nLStatus-Caption = Pronto\n"),
         Language(1033,
                  "[strings]\n28160 = No recording device\n[QWidget]\n"
                  "LStatus-Caption = Ready\nFrmTest-Caption = Test window\n")},
        {});
}

std::span<const uint8_t> AsSpan(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

class HostileLcfTest : public ::testing::Test {
protected:
    HostileLcfTest() {
        form_.setObjectName("FrmTest");
        status_ = new QLabel("Pronto", &form_);
        status_->setObjectName("LStatus");
    }
    ~HostileLcfTest() override { UnloadLanguage(); }

    std::string Write(const std::string& bytes) {
        const std::string path = dir_.file("crafted.lcf");
        test::WriteFileBytes(path, bytes);
        return path;
    }

    test::TempDir dir_;
    QWidget form_;
    QLabel* status_;
};

// Each shape once cost gigabytes and half a minute: 64 Ki entries copying
// one 512 KiB record (1 MiB file), and 32 000 names of 32 Ki to 64 Ki units
// overlapping in one run (450 KB file).
TEST_F(HostileLcfTest, ACraftedFileCostsAFewMegabytesAndTheRestOfItStillReads) {
    struct Case {
        const char* name;
        std::string file;
        const char* status;  // the label in English afterwards
    };
    std::map<std::string, std::string> shared = RealResources();
    shared["QWIDGET"] = test::SharedRecordClass(1 << 16, 512 << 10, 2, "LStatus-Caption");
    const std::vector<Case> cases = {
        {"window entries sharing one large record", lcf::BuildResourceModule(shared),
         nullptr},  // the shared text
        {"long overlapping names",
         test::ModuleWithCraftedNames(RealResources(), 32000, 1 << 15, 0xFFFF), "Ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.file);
        int loaded = 0;
        bool translated = false;
        const auto load = [&] {
            loaded = LoadLanguage(path, 1033, {}, nullptr);
            translated = TranslateForm(&form_);
        };
        if (test::kSanitized) {
            load();
        } else {
            const std::optional<uint64_t> growth = test::PeakGrowth(load);
            ASSERT_TRUE(growth) << "the peak resident size cannot be reset here";
            // The file itself, one record and its text in the label.
            EXPECT_LT(*growth, 3 * c.file.size() + (4u << 20));
        }
        ASSERT_EQ(loaded, 1);
        EXPECT_TRUE(translated);
        EXPECT_EQ(LoadResString(kNoDevice), "No recording device");
        if (c.status)
            EXPECT_EQ(status_->text(), c.status);
        else
            EXPECT_EQ(status_->text(), QString(256 << 10, 'A'));
        UnloadLanguage();
    }
    if (test::kSanitized)
        GTEST_SKIP() << "outcomes checked; memory not measured: the sanitizers' allocators keep "
                        "freed blocks resident, so the peak would be the sum of all allocations";
}

// Window resources, read through a visitor that counts what reaches it.
struct Read {
    uint64_t entries = 0;
    uint64_t copied = 0;  // no more than the reader copied
};

Read ReadWindow(const std::map<std::string, std::string>& resources, uint64_t* resourceSize) {
    const std::string file = lcf::BuildResourceModule(resources);
    TLcf lcf;
    EXPECT_EQ(lcf.OpenBytes(test::Bytes(file), 1033, {}, nullptr), 1);
    const auto resource = lcf.Resource("QWIDGET");
    if (!resource) {
        ADD_FAILURE() << "no window resource";
        return {};
    }
    *resourceSize = resource->size();
    Read read;
    TProps props;
    props.Lcf = &lcf;
    props.Apply = [&](const TProp& entry) {
        ++read.entries;
        read.copied += kEntryCost + 2 * (entry.ComponentName.size() + entry.PropertyPath.size()) +
                       2 * entry.Text.size();
    };
    EXPECT_TRUE(LoadResourceEntries(props, 0, "QWIDGET"));
    return read;
}

TEST_F(HostileLcfTest, AWindowResourceIsReadWithinItsBudgetAndRealOnesWhole) {
    const std::string header = "LCHEADER" + Le32({0, 1, 1033});
    // A real window with many long texts: every entry its own record.
    std::string longTexts = "language = 1033\n[QWidget]\n";
    for (int i = 0; i < 500; ++i)
        longTexts += "L" + std::to_string(i) + "-Caption = " + std::string(2000, 'x') + "\n";
    // More entries than a real window has, each its own small record.
    std::string manyEntries = "language = 1033\n[QWidget]\n";
    for (uint64_t i = 0; i < kMaxWindowEntries + 100; ++i)
        manyEntries += "L" + std::to_string(i) + "-Caption = x\n";

    struct Case {
        const char* name;
        std::map<std::string, std::string> resources;
        uint64_t entries;  // read; 0: as many as the budget allows
    };
    const std::vector<Case> cases = {
        {"shared record",
         {{"LCHEADER", header},
          {"QWIDGET", test::SharedRecordClass(4096, 64 << 10, 1, "LStatus-Caption")}},
         0},
        {"real window, long texts", lcf::BuildResources({lcf::ParseSource(longTexts, "long")}, {}),
         500},
        {"more entries than a window has",
         lcf::BuildResources({lcf::ParseSource(manyEntries, "many")}, {}), kMaxWindowEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t size = 0;
        const Read read = ReadWindow(c.resources, &size);
        EXPECT_LE(read.copied, ReadBudget(size));
        if (c.entries) {
            EXPECT_EQ(read.entries, c.entries);
        } else {
            // Up to the budget, not one entry beyond.
            const uint64_t each =
                kEntryCost + 2 * std::string("LStatus-Caption").size() + (64 << 10);
            EXPECT_EQ(read.entries, ReadBudget(size) / each);
        }
    }
}

TEST_F(HostileLcfTest, ResourceNamesAreReadAsFarAsARealFileHoldsThem) {
    const std::string header = "LCHEADER" + Le32({0, 1, 1033});
    const std::string longest(kMaxResourceNameUnits, 'N'), tooLong(kMaxResourceNameUnits + 1, 'T');
    const std::string file =
        lcf::BuildResourceModule({{"LCHEADER", header}, {longest, "kept"}, {tooLong, "skipped"}});
    const std::optional<PeResources> resources = PeResources::Parse(AsSpan(file));
    ASSERT_TRUE(resources);
    EXPECT_TRUE(resources->Find(kResourceRcData, std::u16string(longest.begin(), longest.end())));
    EXPECT_FALSE(resources->Find(kResourceRcData, std::u16string(tooLong.begin(), tooLong.end())));
    EXPECT_EQ(resources->Names(kResourceRcData).size(), 2u);

    // Long crafted names are skipped, never read: the real ones remain.
    const std::string crafted =
        test::ModuleWithCraftedNames(RealResources(), 32000, 1 << 15, 0xFFFF);
    const std::optional<PeResources> around = PeResources::Parse(AsSpan(crafted));
    ASSERT_TRUE(around);
    EXPECT_EQ(around->Names(kResourceRcData).size(), RealResources().size());

    // Names within the length that overlap so as to cost many times the
    // file: the file is refused, as any file that is not a language file.
    const std::string overlapping = test::ModuleWithCraftedNames(RealResources(), 30000, 192, 256);
    EXPECT_FALSE(PeResources::Parse(AsSpan(overlapping)));
    EXPECT_EQ(LoadLanguage(Write(overlapping), 1033, {}, nullptr), -1);
    EXPECT_EQ(CurrentLanguage(), nullptr);
    EXPECT_EQ(LoadResString(kNoDevice), BuiltInResString(kNoDevice));
    // As many names of that length, each stored on its own, read whole: the
    // file holds what they cost.
    std::map<std::string, std::string> many = RealResources();
    for (int i = 0; i < 3000; ++i) many["N" + std::to_string(i) + std::string(200, 'n')] = "x";
    const std::string spread = lcf::BuildResourceModule(many);
    const std::optional<PeResources> whole = PeResources::Parse(AsSpan(spread));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Names(kResourceRcData).size(), many.size());
}

TEST_F(HostileLcfTest, AnImageWithMoreSectionsThanTheSystemLoadsIsRefused) {
    std::string file = lcf::BuildResourceModule({{"LCHEADER", "LCHEADER" + Le32({0, 1, 1033})}});
    const size_t sectionCount = 0x40 + 6;  // in the file header after "PE\0\0"
    for (const auto& [count, parses] :
         std::vector<std::pair<uint16_t, bool>>{{kMaxSections, true}, {kMaxSections + 1, false}}) {
        SCOPED_TRACE(count);
        file[sectionCount] = char(count & 0xFF);
        file[sectionCount + 1] = char(count >> 8);
        EXPECT_EQ(PeResources::Parse(AsSpan(file)).has_value(), parses);
    }
}

}  // namespace
}  // namespace zt
