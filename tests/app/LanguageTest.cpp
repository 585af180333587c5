// The main window with the shipped language file: the language list, the
// window, its tray menu, the entries of its lists and the update window in
// English and in Spanish, and back to the built-in Portuguese; numbered
// strings follow the language.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "LcfBuilder.h"
#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/skin/OutlineLabel.h"
#include "lang/CodePages.h"
#include "lang/Lcf.h"
#include "platform/Paths.h"
#include "platform/ResStrings.h"
#include "support/AlsaFixture.h"
#include "support/Renders.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "update/ui/UpdateWindow.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// A numbered string checked in both loops below: under English and Spanish its loaded text must
// differ from the built-in one, and under Portuguese it must match it again.
constexpr int kNoDevice = 28160;

// Every text a window shows or keeps for its messages (its tray menu's
// too), by component and property, and every entry of its lists and trees
// by component and place ("TVFormatos[3]", "Tree[1/0]" for a child).
std::map<std::string, std::string> TextsOf(QWidget& window) {
    // Keyed by object name, so a later property of the same object overwrites an earlier one.
    // Because the "Caption" property is read after the label and button texts, it wins for an
    // object that has both.
    std::map<std::string, std::string> texts;
    // The window's own title is kept under its name plus ".title", e.g. "FrmGravar.title".
    texts[window.objectName().toStdString() + ".title"] = window.windowTitle().toStdString();
    for (QObject* o : window.findChildren<QObject*>()) {
        const std::string name = o->objectName().toStdString();
        // Objects without a name are skipped, so their texts take no part in any comparison.
        if (name.empty()) continue;
        // Empty label, group and button texts are left out; if a translation emptied one, the
        // maps' sizes would differ.
        if (auto* label = qobject_cast<QLabel*>(o); label && !label->text().isEmpty())
            texts[name] = label->text().toStdString();
        // An outline label is recorded even when its caption is empty.
        if (auto* caption = qobject_cast<TOutlineLabel*>(o); caption)
            texts[name] = caption->Caption().toStdString();
        if (auto* group = qobject_cast<QGroupBox*>(o); group && !group->title().isEmpty())
            texts[name] = group->title().toStdString();
        // A button's tooltip is stored apart under the ".hint" suffix, so text and hint are
        // compared separately.
        if (auto* button = qobject_cast<QAbstractButton*>(o)) {
            if (!button->text().isEmpty()) texts[name] = button->text().toStdString();
            if (!button->toolTip().isEmpty())
                texts[name + ".hint"] = button->toolTip().toStdString();
        }
        if (auto* action = qobject_cast<QAction*>(o); action && !action->text().isEmpty())
            texts[name] = action->text().toStdString();
        // Texts drawn by the displays themselves (the gauge's caption).
        if (const QVariant caption = o->property("Caption"); caption.isValid())
            texts[name] = caption.toString().toStdString();
        // Combo entries are keyed by position, e.g. "CBFormato[0]". Reordering the entries would
        // therefore count as changing their texts.
        if (auto* combo = qobject_cast<QComboBox*>(o))
            for (int i = 0; i < combo->count(); ++i)
                texts[name + "[" + std::to_string(i) + "]"] = combo->itemText(i).toStdString();
        if (auto* list = qobject_cast<QListWidget*>(o))
            for (int i = 0; i < list->count(); ++i)
                texts[name + "[" + std::to_string(i) + "]"] = list->item(i)->text().toStdString();
        // Each tree item is keyed by its path of indexes from the top level.
        if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                std::string place;
                // Walks up from the item, prepending each index. For child 0 of top-level item 1,
                // the first pass gives "0" and the parent's pass gives "1/0", so the key is
                // "Tree[1/0]".
                for (QTreeWidgetItem* item = *it; item; item = item->parent()) {
                    const int index = item->parent() ? item->parent()->indexOfChild(item)
                                                     : tree->indexOfTopLevelItem(item);
                    place = std::to_string(index) + (place.empty() ? "" : "/" + place);
                }
                std::string text;
                // All columns are joined with " | ", so a change in any column changes the entry.
                for (int column = 0; column < (*it)->columnCount(); ++column)
                    text += (column ? " | " : "") + (*it)->text(column).toStdString();
                texts[name + "[" + place + "]"] = text;
            }
        }
    }
    return texts;
}

// The list an entry's text belongs to ("TVFormatos" for "TVFormatos[3]"),
// or the key itself.
std::string ListOf(const std::string& key) {
    // With no '[' in the key, find returns npos and substr keeps the whole key. "TVFormatos[3]"
    // gives "TVFormatos"; "LabelGravar" stays "LabelGravar".
    return key.substr(0, key.find('['));
}

class LanguageTest : public ::testing::Test {
protected:
    // Points the program's folder at the temporary folder, so the copied shipped language file is
    // the one the window finds. The ALSA fixture's capture data is 44100 * 4 zero bytes.
    LanguageTest() : fx_(std::string(44100 * 4, '\0')) {
        SetExecutableDirOverride(exeDir_.dir());
        fs::copy_file(ZT_LANGUAGE_FILE, exeDir_.file("ZeltaTresona.lcf"));
    }
    // The window goes first, then the loaded language, then the folder override, so nothing
    // outlives the state it reads.
    ~LanguageTest() override {
        window_.reset();
        UnloadLanguage();
        SetExecutableDirOverride("");
    }

    // AutoGravar=N keeps the window from recording. The default iIdioma of -1 is a saved choice
    // with no language. A new window replaces any earlier one.
    TFrmGravar& Create(int iIdioma = -1) {
        test::WriteSettings(exeDir_.dir(),
                            {{"AutoGravar", "N"}, {"iIdioma", std::to_string(iIdioma)}});
        MainWindowServices services;
        services.watchSignals = false;
        services.terminate = [] {};
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        return *window_;
    }

    std::map<std::string, std::string> Texts() { return TextsOf(*window_); }
    // The update window's, as it opens in the current language.
    static std::map<std::string, std::string> UpdateWindowTexts() {
        // A fresh update window, built with default options, shows whatever language is loaded at
        // that moment; it is read and destroyed at once.
        TFrmAtualizacaoSemBanco window{UpdateProcedure::Options{}};
        return TextsOf(window);
    }

    // Picks the entry whose data is the LCID, then calls the change handler directly, as a user's
    // selection would. A missing LCID fails the ASSERT and returns before anything changes.
    void Choose(int32_t lcid) {
        QComboBox* list = window_->LanguageList();
        const int index = list->findData(lcid);
        ASSERT_GE(index, 0) << lcid;
        list->setCurrentIndex(index);
        window_->CBIdiomasChange();
    }

    test::TempDir exeDir_;
    test::AlsaFixture fx_;
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<TFrmGravar> window_;
};

// What the start reports about cfg.ini is worded in the saved language, in
// the box as in the event log: the language is loaded before the settings
// are applied.
TEST_F(LanguageTest, WhatTheStartReportsIsInTheSavedLanguage) {
    struct Case {
        int iIdioma;
        int32_t lcid;
    };
    // Saved choice to expected LCID: 1 is English (1033), 2 is Spanish (3082) and 0 is Portuguese
    // (1046).
    for (const Case& c : {Case{1, 1033}, Case{2, 3082}, Case{0, 1046}}) {
        SCOPED_TRACE(c.lcid);
        // The previous window is destroyed before cfg.ini is rewritten for the next case.
        window_.reset();
        dialogs_.shown.clear();
        test::WriteSettings(
            exeDir_.dir(),
            {{"AutoGravar", "N"}, {"MB Livres", "abc"}, {"iIdioma", std::to_string(c.iIdioma)}});
        MainWindowServices services;
        services.watchSignals = false;
        services.terminate = [] {};
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        // Lets a message box that was queued during construction be shown before counting.
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs_.shown.size(), 1u);
        const std::string heading = LoadResString(msg::InvalidSettings);
        // Only the part before the first %s is compared, since the rest carries the details of the
        // bad setting.
        const std::string before = heading.substr(0, heading.find("%s"));
        EXPECT_EQ(dialogs_.shown[0].text.rfind(before, 0), 0u) << dialogs_.shown[0].text;
        const std::string builtIn = BuiltInResString(msg::InvalidSettings);
        // The heading matches the built-in text in Portuguese and differs from it in the other two
        // languages.
        EXPECT_EQ(c.lcid == 1046, before == builtIn.substr(0, builtIn.find("%s")));
    }
}

TEST_F(LanguageTest, EnglishAndSpanishReplaceEveryTextAndPortugueseRestoresThem) {
    TFrmGravar& w = Create();
    QComboBox* list = w.LanguageList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemData(0).toInt(), 1046);
    EXPECT_EQ(list->itemData(1).toInt(), 1033);
    EXPECT_EQ(list->itemData(2).toInt(), 3082);
    EXPECT_EQ(list->itemText(0), "Português (Brasil)");
    EXPECT_EQ(list->currentIndex(), 0);
    // The saved choice was -1, yet selecting Portuguese at index 0 is reflected in the in-memory
    // settings.
    EXPECT_EQ(w.Settings().iIdioma, 0) << "the selection is kept in memory";

    const std::map<std::string, std::string> portuguese = Texts();
    const std::map<std::string, std::string> portugueseUpdates = UpdateWindowTexts();
    // Guards against a window whose texts were mostly not found, which would make the comparisons
    // below empty.
    ASSERT_GT(portuguese.size(), 25u);
    EXPECT_EQ(portuguese.at("LabelGravar"), "Gravar");
    EXPECT_EQ(portuguese.at("Fechar1"), "Fechar");
    EXPECT_EQ(portuguese.at("ProgressEspaco"), "ESPAÇO OCUPADO");
    EXPECT_EQ(portuguese.at("TVFormatos[13]"), "  MP3: 320 Kbps  -  95 GB / Mês");
    EXPECT_EQ(portugueseUpdates.at("TreeView1[0]"), "Estabelecendo a conexão");
    EXPECT_EQ(portugueseUpdates.at("LabelStatus"), "Status:");

    // Names that are the same word in both languages, the product's and
    // the maker's names, and lists that hold no words (bit rates, the
    // languages' own names, the cards and their inputs).
    const std::set<std::string> noWords = {"CBFormato", "CBIdiomas", "ComboPlaca", "CBPlacas",
                                           "CBControle"};
    // A language's own list of keys whose text is legitimately the same as in Portuguese.
    struct Language {
        int32_t lcid;
        std::set<std::string> unchanged;
    };
    const Language languages[] = {
        {1033,
         {"FrmGravar.title", "BEqualizador", "GroupBoxCrowley", "MMLabel1", "MMLabel2",
          "LabelStatus"}},
        {3082,
         {"FrmGravar.title", "BMinimizar", "BOcultar", "Minimizar1", "Maximizar1", "GroupBox1",
          "GroupBoxCrowley", "GrupoIdioma", "MMLabel1", "MMLabel2", "LabelParar", "Parar1",
          "lblConectado"}},
    };
    // Equal sizes mean no text appeared or vanished. Every other key must then change, unless it
    // is listed as unchanged or belongs to a list that holds no words.
    auto compare = [&](const std::map<std::string, std::string>& original,
                       const std::map<std::string, std::string>& translated,
                       const std::set<std::string>& unchanged) {
        ASSERT_EQ(translated.size(), original.size());
        for (const auto& [key, text] : original) {
            if (unchanged.count(key) || noWords.count(ListOf(key)))
                EXPECT_EQ(translated.at(key), text) << key;
            else
                EXPECT_NE(translated.at(key), text) << key;
        }
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.lcid);
        // English and Spanish are chosen one after the other, so Spanish is still compared against
        // the Portuguese texts, not the English ones.
        Choose(language.lcid);
        compare(portuguese, Texts(), language.unchanged);
        compare(portugueseUpdates, UpdateWindowTexts(), language.unchanged);
        EXPECT_NE(LoadResString(kNoDevice), BuiltInResString(kNoDevice));
        w.show();
        // Each language's rendering of the shown window is saved as an image.
        test::SaveRender(w.grab().toImage(), "main_window_" + std::to_string(language.lcid));
    }
    // After the loop the current language is Spanish, the last one chosen.
    EXPECT_EQ(Texts().at("LabelGravar"), "Grabar");
    EXPECT_EQ(Texts().at("TVFormatos[13]"), "  MP3: 320 Kbps  -  95 GB / Mes");
    EXPECT_EQ(UpdateWindowTexts().at("TreeView1[0]"), "Estableciendo la conexión");
    EXPECT_EQ(LoadResString(kNoDevice), "No se encontró ningún dispositivo de grabación de audio");

    // Returning to Portuguese must restore every text exactly, the update window's and the
    // numbered string too.
    Choose(1046);
    EXPECT_EQ(Texts(), portuguese);
    EXPECT_EQ(UpdateWindowTexts(), portugueseUpdates);
    EXPECT_EQ(LoadResString(kNoDevice), BuiltInResString(kNoDevice));
}

TEST(LanguageSourcesTest, PortugueseHoldsTheBuiltInTextsAndEveryLanguageTranslatesThemAll) {
    const std::string dir = ZT_LANGUAGE_SOURCES "/";
    const lcf::LanguageSource portuguese = lcf::ReadSourceFile(dir + "pt-BR.txt");
    ASSERT_EQ(portuguese.lcid, 1046);
    // Each Portuguese source string must equal the built-in text with the same id.
    for (const auto& [id, text] : portuguese.strings)
        EXPECT_EQ(Utf16ToUtf8(text), BuiltInResString(id)) << id;
    auto placeholders = [](const std::u16string& text) {
        size_t n = 0;
        // Counts non-overlapping "%s" occurrences by stepping past each match, so "%s de %s" gives
        // 2.
        for (size_t at = 0; (at = text.find(u"%s", at)) != std::u16string::npos; at += 2) ++n;
        return n;
    };
    for (const char* name : {"en-US.txt", "es-ES.txt"}) {
        SCOPED_TRACE(name);
        const lcf::LanguageSource other = lcf::ReadSourceFile(dir + name);
        // Equal counts, plus each Portuguese id present below, mean both files hold the same set
        // of ids.
        ASSERT_EQ(other.strings.size(), portuguese.strings.size());
        for (const auto& [id, text] : portuguese.strings) {
            ASSERT_EQ(other.strings.count(id), 1u) << id;
            EXPECT_EQ(placeholders(other.strings.at(id)), placeholders(text)) << id;
        }
        for (const auto& [className, entries] : portuguese.classes) {
            ASSERT_EQ(other.classes.count(className), 1u) << className;
            // Classes are compared only by their number of entries, not by the names of those
            // entries.
            EXPECT_EQ(other.classes.at(className).size(), entries.size()) << className;
        }
    }
}

TEST_F(LanguageTest, TheSavedChoiceIsLoadedAtCreation) {
    struct Case {
        int iIdioma;
        int selected;
        const char* record;  // LabelGravar
    };
    // A saved choice of 7 has no entry in the list, so nothing is selected and the built-in
    // "Gravar" stays.
    for (const Case& c : {Case{1, 1, "Record"}, Case{2, 2, "Grabar"}, Case{7, -1, "Gravar"}}) {
        SCOPED_TRACE(c.iIdioma);
        TFrmGravar& w = Create(c.iIdioma);
        EXPECT_EQ(w.LanguageList()->currentIndex(), c.selected);
        EXPECT_EQ(Texts().at("LabelGravar"), c.record);
        // Each case unloads its language, so the next case starts from the built-in texts.
        window_.reset();
        UnloadLanguage();
    }
}

TEST_F(LanguageTest, AFileWithoutPortugueseSelectsNothingAndUnknownLanguagesAreNamedSo) {
    // A minimal source with one LCID and one window entry, parsed under the name "test".
    auto source = [](int32_t lcid, const char* record) {
        return lcf::ParseSource("language = " + std::to_string(lcid) +
                                    "\n[TFrmGravar]\nLabelGravar-Caption = " + record + "\n",
                                "test");
    };
    test::WriteFileBytes(
        exeDir_.file("ZeltaTresona.lcf"),
        lcf::BuildLanguageFile({source(1033, "Record"), source(1049, "Запись"), source(12345, "?")},
                               {}));
    TFrmGravar& w = Create();
    QComboBox* list = w.LanguageList();
    // Three languages are listed, none of them Portuguese; 12345 has no known name and is shown as
    // "<unknown>".
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(1), "Русский (Россия)");
    EXPECT_EQ(list->itemText(2), "<unknown>");
    // With the saved choice at -1, no list entry is selected and no language is loaded.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(CurrentLanguage(), nullptr);
    EXPECT_EQ(Texts().at("LabelGravar"), "Gravar");
    // Picked from the list, the language applies.
    Choose(1049);
    EXPECT_EQ(Texts().at("LabelGravar"), "Запись");
}

TEST_F(LanguageTest, WithoutALanguageFileTheWindowKeepsItsBuiltInTexts) {
    // Without the file the list stays empty and the built-in texts remain.
    fs::remove(exeDir_.file("ZeltaTresona.lcf"));
    TFrmGravar& w = Create();
    EXPECT_EQ(w.LanguageList()->count(), 0);
    EXPECT_EQ(Texts().at("LabelGravar"), "Gravar");
    EXPECT_EQ(CurrentLanguage(), nullptr);
}

}  // namespace
}  // namespace zt
