// Translating windows: the path language, the order of entries, the kinds of
// property, string lists and collections, and what ends a translation.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "LcfBuilder.h"
#include "lang/Lcf.h"
#include "lang/LcfTestSupport.h"
#include "lang/Translate.h"
#include "lang/ui/WidgetTranslation.h"
#include "platform/Exceptions.h"
#include "support/TempDir.h"

// Test windows with properties of every kind the translation meets. They
// live outside any namespace so that their resource names are plain.
class TTestColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
public:
    using QObject::QObject;
    // Written through the Caption property; it stays empty until an entry for its column is
    // applied.
    QString caption;
};

// Columns can only be read, so entries reach the columns' own properties through the list it
// returns; AnsiText holds eight-bit bytes, and ReadOnly has no setter, so an entry naming it
// cannot be written.
class TTestBase : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> Columns READ Columns)
    Q_PROPERTY(QByteArray AnsiText MEMBER ansiText)
    Q_PROPERTY(QString ReadOnly READ ReadOnly)
public:
    // The object names are the component names that entry paths use; "Pronto" and the items
    // "zero", "um", "dois" are the untranslated texts the tests expect to survive.
    TTestBase() {
        setObjectName("FrmTest");
        for (int i = 0; i < 2; ++i) columns_.push_back(new TTestColumn(this));
        status = new QLabel("Pronto", this);
        status->setObjectName("LStatus");
        combo = new QComboBox(this);
        combo->setObjectName("CBFormato");
        combo->addItems({"zero", "um", "dois"});
    }
    QList<QObject*> Columns() const { return columns_; }
    QString ReadOnly() const { return "fixo"; }
    TTestColumn* Column(int i) const { return static_cast<TTestColumn*>(columns_[i]); }
    QByteArray ansiText;
    QLabel* status;
    QComboBox* combo;

private:
    QList<QObject*> columns_;
};

// Adds nothing to TTestBase, so entries of both classes reach the same widgets and only the order
// in which they are applied decides.
class TTestForm : public TTestBase {
    Q_OBJECT
};

namespace zt {
namespace {

using test::Language;

// Registers the adapters before any translation and unloads the language afterwards, so a loaded
// language does not carry over into the next test.
class TranslateTest : public ::testing::Test {
protected:
    TranslateTest() { RegisterWidgetTranslationAdapters(); }
    ~TranslateTest() override { UnloadLanguage(); }

    // Loads `lcid` from a file of these languages.
    void Load(const std::vector<lcf::LanguageSource>& languages, int32_t lcid,
              lcf::BuildOptions options = {}) {
        const std::string path = dir_.file("test.lcf");
        test::WriteFileBytes(path, lcf::BuildLanguageFile(languages, options));
        // Any result other than 1 from loading the file just written stops the test.
        ASSERT_EQ(LoadLanguage(path, lcid, {}, nullptr), 1);
    }

    test::TempDir dir_;
    TTestForm form_;
};

TEST(NextTokenTest, SplitsAsTheEntriesNeed) {
    struct Case {
        std::string text;
        char separator;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"LStatus-Caption", '-', {"LStatus", "Caption"}},
        {"Columns<1>.Caption", '.', {"Columns<1>", "Caption"}},
        {"Caption", '.', {"Caption"}},
        {"a.", '.', {"a"}},
        {".b", '.', {"", "b"}},
        {"a..b", '.', {"a", "", "b"}},
        {"", '.', {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tokens;
        // p is a position counted from 1, and NextToken leaves it at 0 after the last token; a
        // trailing separator adds no empty token, while a leading or doubled one does.
        size_t p = 1;
        while (p > 0) tokens.push_back(NextToken(c.text, p, c.separator));
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

TEST_F(TranslateTest, EntriesReachTitlesCaptionsHintsItemsAndCollectionItems) {
    // The lowercase path "lstatus-caption" still reaches LStatus; the last three entries must be
    // passed over, leaving the read-only property, the components and the combo's three items as
    // they were.
    lcf::LanguageSource english =
        Language(1033,
                 "[TTestForm]\n"
                 "FrmTest-Caption = Test window\n"
                 "lstatus-caption = Ready\n"
                 "LStatus-Hint = What the recorder does\n"
                 "FrmTest-Columns<1>.Caption = Second column\n"
                 "CBFormato-Items(2).Text = two\n"
                 "FrmTest-ReadOnly = not applied: read-only\n"
                 "Nobody-Caption = not applied: no such component\n"
                 "CBFormato-Items(9).Text = not applied: beyond the list\n");
    // A list entry with no property after it: the builder refuses to write
    // one, but a file from elsewhere may hold it.
    auto& entries = english.classes.at("TTestForm");
    // Index 5 places it after the five entries that apply; item 1 must still read "um" afterwards.
    entries.insert(entries.begin() + 5,
                   {"CBFormato-Items(1)", u"not applied: no property follows"});
    // The language loaded is the second in the file; the first carries no texts.
    Load({Language(1046, ""), english}, 1033);
    ASSERT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(form_.windowTitle(), "Test window");
    EXPECT_EQ(form_.status->text(), "Ready");
    EXPECT_EQ(form_.status->toolTip(), "What the recorder does");
    EXPECT_EQ(form_.Column(0)->caption, "");
    EXPECT_EQ(form_.Column(1)->caption, "Second column");
    EXPECT_EQ(form_.combo->itemText(2), "two");
    EXPECT_EQ(form_.combo->itemText(1), "um");
    EXPECT_EQ(form_.combo->count(), 3);
}

// The label's text exists only in the 1046 language, so loading 1033 leaves it at "Pronto" rather
// than borrowing it.
TEST_F(TranslateTest, ALanguageWithoutATextLeavesThePropertyAsItIs) {
    Load({Language(1046, "[TTestForm]\nLStatus-Caption = Pronto para gravar\n"),
          Language(1033, "[TTestForm]\nFrmTest-Caption = Test window\n")},
         1033);
    ASSERT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(form_.status->text(), "Pronto") << "no English text for it";
}

TEST_F(TranslateTest, WindowTextsUseThePlainIndexWhenTheSlotFlagIsSet) {
    lcf::BuildOptions options;
    options.reserveSlotZero = true;
    Load({Language(1033, "[TTestForm]\nLStatus-Caption = Ready\n"),
          Language(1046, "[TTestForm]\nLStatus-Caption = Pronto para gravar\n")},
         1046, options);
    // With slot zero reserved, the second language takes slot 2 while its index stays 1; the
    // label's text then shows that the window lookup went by the index.
    EXPECT_EQ(CurrentLanguage()->Slot, 2);
    EXPECT_EQ(CurrentLanguage()->Index, 1);
    ASSERT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(form_.status->text(), "Pronto para gravar");
}

TEST_F(TranslateTest, AnEightBitPropertyGetsTheLanguagesCodePage) {
    lcf::BuildOptions options;
    options.codePagesInHeader = true;
    Load({Language(1049, "codepage = 1251\n[TTestForm]\nFrmTest-AnsiText = Привет\n")}, 1049,
         options);
    ASSERT_TRUE(TranslateForm(&form_));
    // Six bytes, one per letter, where UTF-8 would take twelve.
    EXPECT_EQ(form_.ansiText, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
}

TEST_F(TranslateTest, BaseClassEntriesComeFirstAndTheWindowsOwnClassDecides) {
    // The base class's entries are applied first and the window's own class next, its later line
    // replacing "first"; the base hint, with no rival, stays.
    Load({Language(1033,
                   "[TTestBase]\nLStatus-Caption = from the base\nLStatus-Hint = base hint\n"
                   "[TTestForm]\nLStatus-Caption = first\nLStatus-Caption = from the window\n")},
         1033);
    ASSERT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(form_.status->text(), "from the window");
    EXPECT_EQ(form_.status->toolTip(), "base hint");

    // Without a resource for the window's own class nothing is applied.
    UnloadLanguage();
    // The language was unloaded so that only the base-class file is loaded, and a fresh form is
    // used because form_ was already translated.
    TTestForm other;
    Load({Language(1033, "[TTestBase]\nLStatus-Caption = from the base\n")}, 1033);
    EXPECT_FALSE(TranslateForm(&other));
    EXPECT_EQ(other.status->text(), "Pronto");
}

// A text that is not a number and a collection index past the two columns both throw, unlike
// Items(9) earlier, which is passed over; the entry before the bad one stays applied and the one
// after is never reached.
TEST_F(TranslateTest, ABadIndexEndsTheTranslationAtThatEntry) {
    struct Case {
        const char* name;
        const char* entry;
    };
    const std::vector<Case> cases = {
        {"index text not a number", "CBFormato-Items(x).Text = never"},
        {"collection index outside", "FrmTest-Columns<2>.Caption = never"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnloadLanguage();
        TTestForm form;
        Load({Language(1033, std::string("[TTestForm]\nFrmTest-Caption = before\n") + c.entry +
                                 "\nLStatus-Caption = after\n")},
             1033);
        EXPECT_THROW(TranslateForm(&form), Exception);
        EXPECT_EQ(form.windowTitle(), "before");
        EXPECT_EQ(form.status->text(), "Pronto");
    }
}

TEST_F(TranslateTest, EntriesPointingOutsideTheirResourceAreSkipped) {
    using test::Le32;
    // Three table entries: one whose record lies outside, one whose path
    // does, one whole; records begin after the table (24 bytes from it).
    const std::string path = "LStatus-Caption";
    // Fields 16, 15, 31 and 4 put the 15-byte path right after the 16-byte record head and the 4
    // bytes of u"ok" right after the path.
    const std::string good = Le32({16, int64_t(path.size()), 16 + int64_t(path.size()), 4}) + path +
                             test::Utf16Le(u"ok");
    const std::string badPath = Le32({0x7FFFFF00, 15, 16, 4});
    // The third pair's offset 24 lands on the good record, the second's on badPath just after it,
    // and the first lies far outside the resource.
    const std::string table = Le32({0x7FFFFFF0, 0, 24 + int64_t(good.size()), 0, 24, 0});
    const std::string resource = Le32({0}) + Le32({3}) + table + good + badPath;
    const std::string file = dir_.file("crafted.lcf");
    test::WriteFileBytes(
        file, lcf::BuildResourceModule(
                  {{"LCHEADER", "LCHEADER" + Le32({0, 1, 1033})}, {"TTESTFORM", resource}}));
    ASSERT_EQ(LoadLanguage(file, 1033, {}, nullptr), 1);
    // Both bad entries are passed over without ending the translation, so the whole one is still
    // applied.
    ASSERT_TRUE(TranslateForm(&form_));
    EXPECT_EQ(form_.status->text(), "ok");
}

TEST_F(TranslateTest, NothingHappensWithoutALanguage) {
    // With no language loaded, TranslateForm returns false and changes nothing.
    EXPECT_FALSE(TranslateForm(&form_));
    EXPECT_EQ(form_.status->text(), "Pronto");
}

}  // namespace
}  // namespace zt

#include "TranslateTest.moc"
