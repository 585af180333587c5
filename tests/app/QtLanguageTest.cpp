// Qt's own texts in the operator's language: the buttons Qt names itself
// (a message box's Yes and No) after the main window has applied its
// language, Qt's catalogues found or missing, and a second start's message
// in the language saved in cfg.ini, both through the function the program
// calls and through the real program.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/SavedLanguage.h"
#include "lang/Lcf.h"
#include "lang/QtCatalogue.h"
#include "platform/EventLog.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "support/AlsaFixture.h"
#include "support/ChildProcess.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// The Yes and No of a real question box as Qt names them now, without the
// mnemonic's ampersand.
std::pair<std::string, std::string> YesNo() {
    // The box is built on the spot so that its standard buttons take their texts from whatever
    // translator is installed at this moment; each call therefore sees the catalogue then in
    // force.
    QMessageBox box(QMessageBox::Question, "title", "question", QMessageBox::Yes | QMessageBox::No);
    auto text = [&box](QMessageBox::StandardButton which) {
        const QAbstractButton* button = box.button(which);
        if (!button) return std::string("<none>");
        QString shown = button->text();
        // Qt marks the mnemonic with an ampersand ("&Yes"), so it is removed to compare with plain
        // "Yes".
        shown.remove('&');
        return shown.toStdString();
    };
    return {text(QMessageBox::Yes), text(QMessageBox::No)};
}

std::string QtFolder() {
    // Clearing the override first makes Folder() give Qt's own catalogue folder rather than a
    // temporary one a case left set; the trailing slash lets callers append a file name.
    QtCatalogue::SetFolderOverride("");
    return QtCatalogue::Folder() + "/";
}

// A program folder with the shipped language file; the process's language
// and Qt's catalogue are undone afterwards.
class ProgramFolder : public ::testing::Test {
protected:
    ProgramFolder() {
        SetExecutableDirOverride(exeDir_.dir());
        // The shipped language file is copied under the name the program looks for beside its
        // executable.
        fs::copy_file(ZT_LANGUAGE_FILE, exeDir_.file("ZeltaTresona.lcf"));
    }
    ~ProgramFolder() override {
        // Everything the tests may have changed is undone, so the next test starts with no
        // language loaded, no Qt catalogue installed and no folder overrides.
        UnloadLanguage();
        QtCatalogue::Remove();
        QtCatalogue::SetFolderOverride("");
        SetExecutableDirOverride("");
    }

    test::TempDir exeDir_;
};

class WindowLanguage : public ProgramFolder {
protected:
    WindowLanguage() : fx_(std::string(44100 * 4, '\0')) {}
    ~WindowLanguage() override { window_.reset(); }

    TFrmGravar& Create(int iIdioma) {
        // AutoGravar "N" keeps recording from starting; iIdioma is the saved language choice, with
        // -1 for none chosen yet.
        test::WriteSettings(exeDir_.dir(),
                            {{"AutoGravar", "N"}, {"iIdioma", std::to_string(iIdioma)}});
        MainWindowServices services;
        // Signal watching is off, and the window's terminate is a no-op, so whatever it would call
        // to end the program does nothing here.
        services.watchSignals = false;
        services.terminate = [] {};
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        return *window_;
    }

    test::AlsaFixture fx_;
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<TFrmGravar> window_;
};

TEST_F(WindowLanguage, MessageBoxButtonsSpeakTheLanguageTheWindowApplied) {
    struct Case {
        const char* name;
        bool languageFile;
        int iIdioma;     // saved in cfg.ini
        int32_t choose;  // then picked in the language list (0: nothing)
        const char *yes, *no;
    };
    // The cases run in turn on one fixture: a removed language file stays removed for the cases
    // after it.
    const Case cases[] = {
        // From the Portuguese start: the Portuguese catalogue must go.
        {"English picked in the list", true, -1, 1033, "Yes", "No"},
        {"Spanish saved", true, 2, 0, "Sí", "No"},
        {"Portuguese picked after Spanish", true, 2, 1046, "Sim", "Não"},
        {"no language file", false, -1, 0, "Sim", "Não"},
        {"a saved choice beyond the list", true, 7, 0, "Sim", "Não"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.languageFile) fs::remove(exeDir_.file("ZeltaTresona.lcf"));
        TFrmGravar& w = Create(c.iIdioma);
        // A choice of 0 picks nothing; otherwise the item is found by its LCID, held as item data,
        // and the change handler runs as after an operator's pick.
        if (c.choose) {
            QComboBox* list = w.LanguageList();
            const int index = list->findData(c.choose);
            ASSERT_GE(index, 0);
            list->setCurrentIndex(index);
            w.CBIdiomasChange();
        }
        EXPECT_EQ(YesNo(), std::make_pair(std::string(c.yes), std::string(c.no)));
        // The window goes first, then the language and Qt's catalogue, so the next case starts
        // from Qt's built-in texts.
        window_.reset();
        UnloadLanguage();
        QtCatalogue::Remove();
    }
}

TEST(QtCatalogueTest, TheMostSpecificCatalogueOfTheFolderIsInstalled) {
    // Read before any override is set, so it names Qt's real catalogue folder that the cases copy
    // from.
    const std::string qt = QtFolder();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // name in the folder, Qt's file
        int32_t lcid;
        const char* installed;  // "" when none
        const char* yes;
    };
    const Case cases[] = {
        // qtbase_pt.qm holds Spanish here, to tell which of the two was read.
        {"pt_BR before pt",
         {{"qtbase_pt_BR.qm", "qtbase_pt_BR.qm"}, {"qtbase_pt.qm", "qtbase_es.qm"}},
         1046,
         "qtbase_pt_BR.qm",
         "Sim"},
        {"pt when there is no pt_BR",
         {{"qtbase_pt.qm", "qtbase_pt_BR.qm"}},
         1046,
         "qtbase_pt.qm",
         "Sim"},
        {"Portugal's Portuguese falls back to pt",
         {{"qtbase_pt.qm", "qtbase_pt_BR.qm"}},
         2070,
         "qtbase_pt.qm",
         "Sim"},
        {"Spain's Spanish", {{"qtbase_es.qm", "qtbase_es.qm"}}, 3082, "qtbase_es.qm", "Sí"},
        {"no catalogue", {{"qtbase_es.qm", "qtbase_es.qm"}}, 1046, "", "Yes"},
        {"an identifier no locale has", {{"qtbase_es.qm", "qtbase_es.qm"}}, 12345, "", "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        // Files are copied under names that may differ from their source, so the installed name
        // tells which file was chosen while the Yes text tells whose contents were read.
        for (const auto& [name, source] : c.files) fs::copy_file(qt + source, folder.file(name));
        QtCatalogue::SetFolderOverride(folder.path().string());
        // Use reports true exactly when a file was installed; an expected name of "" means it must
        // report false.
        EXPECT_EQ(QtCatalogue::Use(c.lcid), *c.installed != '\0');
        EXPECT_EQ(fs::path(QtCatalogue::InstalledFile()).filename().string(), c.installed);
        EXPECT_EQ(YesNo().first, c.yes);
        QtCatalogue::Remove();
    }
    QtCatalogue::SetFolderOverride("");
}

TEST(QtCatalogueTest, AMissingCatalogueRemovesThePreviousOneAndIsLoggedOncePerLanguage) {
    test::TempDir logs, empty;
    const std::string savedLog = EventLogPath();
    SetEventLogPath(logs.file("events.log"));

    // Portuguese from Qt's real folder is installed first, so the failure that follows must be
    // seen removing it.
    EXPECT_TRUE(QtCatalogue::Use(1046)) << "Qt's catalogues are not installed";
    EXPECT_EQ(YesNo().first, "Sim");
    QtCatalogue::SetFolderOverride(empty.path().string());
    // Spanish from an empty folder fails, and the Portuguese texts must not stay behind.
    EXPECT_FALSE(QtCatalogue::Use(3082));
    EXPECT_EQ(YesNo(), std::make_pair(std::string("Yes"), std::string("No")));
    EXPECT_EQ(QtCatalogue::InstalledFile(), "");
    // The repeat of 3082 must not log again; 1049 is a new language, so it logs once, and the file
    // must end with exactly two lines, es-ES then ru-RU.
    EXPECT_FALSE(QtCatalogue::Use(3082));
    EXPECT_FALSE(QtCatalogue::Use(1049));
    // English is what Qt speaks without a catalogue: nothing to report.
    QtCatalogue::Use(1033);
    EXPECT_EQ(YesNo().first, "Yes");

    std::vector<std::string> lines;
    std::istringstream in(test::ReadFileBytes(logs.file("events.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << test::ReadFileBytes(logs.file("events.log"));
    EXPECT_NE(lines[0].find("\"es-ES\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"ru-RU\""), std::string::npos) << lines[1];

    QtCatalogue::Remove();
    QtCatalogue::SetFolderOverride("");
    // The process's event log is pointed back where it was before this test.
    SetEventLogPath(savedLog);
}

TEST_F(ProgramFolder, TheSavedLanguageIsLoadedWithoutAWindowAndCfgIniIsOnlyRead) {
    // The Portuguese text is what every case with no usable choice or no language file expects.
    const std::string portuguese = "O Sistema \"Zelta Tresona 2012\" já está ativo";
    struct Case {
        const char* name;
        bool languageFile;
        std::optional<int> iIdioma;  // nullopt: no cfg.ini
        int32_t loaded;
        std::string text;
        const char *yes, *no;
    };
    const Case cases[] = {
        {"no cfg.ini", true, std::nullopt, 1046, portuguese, "Sim", "Não"},
        {"nothing chosen yet", true, -1, 1046, portuguese, "Sim", "Não"},
        {"English", true, 1, 1033, "The program \"Zelta Tresona 2012\" is already running", "Yes",
         "No"},
        {"Spanish", true, 2, 3082, "El programa \"Zelta Tresona 2012\" ya está en ejecución", "Sí",
         "No"},
        {"a choice beyond the list", true, 7, 0, portuguese, "Sim", "Não"},
        {"no language file", false, 2, 0, portuguese, "Sim", "Não"},
    };
    const std::string settings = exeDir_.file("cfg.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(settings);
        // With no iIdioma the file stays absent, which lets the case check that loading never
        // creates cfg.ini.
        if (c.iIdioma)
            test::WriteSettings(exeDir_.dir(), {{"iIdioma", std::to_string(*c.iIdioma)}});
        if (!c.languageFile) fs::remove(exeDir_.file("ZeltaTresona.lcf"));
        // The bytes before loading are kept to prove cfg.ini is only read.
        const std::string before = c.iIdioma ? test::ReadFileBytes(settings) : std::string();

        // The returned LCID is 0 when nothing was loaded, yet the message and Qt's buttons still
        // come out in Portuguese.
        EXPECT_EQ(LoadSavedLanguage(), c.loaded);
        // CurrentLanguage() may be null when nothing was loaded, so 0 stands in for its LCID.
        EXPECT_EQ(CurrentLanguage() ? CurrentLanguage()->CurLCID : 0, c.loaded);
        EXPECT_EQ(AlreadyRunningText(), c.text);
        EXPECT_EQ(YesNo(), std::make_pair(std::string(c.yes), std::string(c.no)));
        if (c.iIdioma)
            EXPECT_EQ(test::ReadFileBytes(settings), before);
        else
            EXPECT_FALSE(fs::exists(settings));
        UnloadLanguage();
        QtCatalogue::Remove();
    }
}

// The real program started while another holds the single-instance lock: its
// message is in the language the station saved.
TEST(SecondStartTest, TheRealProgramTellsItIsRunningInTheSavedLanguage) {
    test::TempDir folder, runtime;
    const std::string program = folder.file("ZeltaTresona");
    fs::copy_file(ZT_PROGRAM_PATH, program);
    fs::copy_file(ZT_LANGUAGE_FILE, folder.file("ZeltaTresona.lcf"));
    test::WriteSettings(folder.dir(), {{"iIdioma", "2"}});
    const std::string settings = test::ReadFileBytes(folder.file("cfg.ini"));

    // The first copy's lock, held by this process in the child's runtime folder.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR points at the child's runtime folder only while the lock object is built, so
    // the lock lands where the child will look; the variable is then restored, or unset again if
    // it was unset.
    const bool runtimeWasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().string().c_str());
    SingleInstance first;
    if (runtimeWasSet)
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(first.TryAcquire());
    ASSERT_TRUE(first.Held());

    const std::string log = runtime.file("dialogs.log");
    // The child runs in the copied folder on the offscreen platform, with its own runtime and
    // config folders, its dialogs written to ZT_DIALOG_LOG, and SESSION_MANAGER removed from its
    // environment.
    test::ChildProcess second(program, {},
                              {{"QT_QPA_PLATFORM", "offscreen"},
                               {"XDG_RUNTIME_DIR", runtime.path().string()},
                               {"XDG_CONFIG_HOME", runtime.file("config")},
                               {"ZT_DIALOG_LOG", log},
                               {"SESSION_MANAGER", std::nullopt}},
                              folder.path().string());
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(30))) << second.Output();
    EXPECT_TRUE(second.ExitedNormally()) << second.Output();
    EXPECT_EQ(second.ExitCode(), 0) << second.Output();
    // The log holds the dialog's kind, a tab and its text, ended by a NUL byte.
    EXPECT_EQ(
        test::ReadFileBytes(log),
        std::string("Information\tEl programa \"Zelta Tresona 2012\" ya está en ejecución") + '\0');
    // The second start must leave cfg.ini byte for byte as written.
    EXPECT_EQ(test::ReadFileBytes(folder.file("cfg.ini")), settings);
}

}  // namespace
}  // namespace zt
