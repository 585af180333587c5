/*
 * Tests SaveSettings. It writes the panel's values into cfg.ini, keeps the keys the panel does not
 * own, reloads the file into RecorderSettings and applies it through the RecordingTarget. Each
 * test starts from a cfg.ini holding the defaults except four keys set by hand, with existing
 * recording and backup folders. It then checks the file text, the reloaded settings, the target's
 * step log, the dialogs shown and the event-log line. The refusal and failed-write tests show that
 * checks and the atomic write come before any reload or apply, so a refused or failed save changes
 * nothing.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/EventLog.h"
#include "platform/Exceptions.h"
#include "platform/ResStrings.h"
#include "settings/ApplySettings.h"
#include "settings/PanelCheck.h"
#include "settings/RecordingTarget.h"
#include "settings/SaveSettings.h"
#include "settings/SettingsFile.h"
#include "support/FileSystemLimits.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::ShownDialog;
using test::WriteFileBytes;

// The Information text expected when Crowley is ticked with a blank code and no translated texts
// are passed.
const char* const kSiglaMessage = "É obrigatório informar a sigla da emissora junto a Crowley";

class SaveSettingsTest : public test::SettingsFixture {
protected:
    // The file as the program would have left it, with values of its own in
    // the keys the save never writes.
    void SetUp() override {
        // After this, the file holds the defaults except these four keys. The event-log test's
        // "before" values (Formato 4, DiasRec 30 and so on) bear this out.
        SettingsFixture::SetUp();
        LoadSettings(settings, target);
        SettingsDocument doc = SettingsDocument::ReadFile(CfgPath());
        doc.Set("Geral", "MB Livres", "777");
        doc.Set("Geral", "LocalCopia", "/antiga/copia");
        doc.Set("System", "sVersao", "2.1.0");
        doc.Set("System", "sGuid", "8d2f-11");
        doc.WriteFile(CfgPath());
        // Reloads so `settings` matches the edited file. Clearing `calls` then leaves only the
        // steps that the save itself causes.
        LoadSettings(settings, target);
        target.calls.clear();
        // Both folders must exist, since the save refuses a recording folder, or a ticked backup
        // folder, that is not there.
        fs::create_directory(Recordings());
        fs::create_directory(Backup());
    }

    // Folders that exist and take files.
    std::string Recordings() const { return tmp.dir() + "gravações"; }
    std::string Backup() const { return tmp.dir() + "copia"; }

    // A valid panel whose every written key differs from the file's starting value, so the
    // event-log test sees each key change.
    SettingsPanelValues Panel() const {
        SettingsPanelValues p;
        p.cbFormatoIndex = 8;
        p.cbPlacasIndex = 1;
        p.cbPlacasIdentity = "CARD=USB,DEV=0|USB Audio CODEC";
        p.edLocal = Recordings();
        p.cbControleIndex = 2;
        // A non-empty list, so index 2 is written; with an empty list (count 0) the saved Controle
        // is kept instead.
        p.cbControleCount = 3;
        p.cbGravar = false;
        p.cbPrioridade = true;
        p.cbCopia = true;
        p.edLocalCopia = Backup();
        p.cbCrowley = true;
        p.edSigla = "RADIO1";
        // Kept as typed text; the save checks them as numbers and refuses "dez" or "-1".
        p.diasGravar = "45";
        p.tempoGravar = "20";
        p.cbIdiomasIndex = 3;
        return p;
    }

    RecorderSettings settings;
};

// In the expected text, sections keep the order Gravacao, Geral, System with a blank pair between
// them. MB Livres, sVersao and sGuid, which the save never writes, keep their place and the
// fixture's values.
TEST_F(SaveSettingsTest, WritesThePanelKeepsTheRestThenLoadsAndApplies) {
    SaveSettings(settings, Panel(), target);

    EXPECT_EQ(CfgText(),
              "[Gravacao]\n"
              "Formato=8\n"
              "\n\n"
              "[Geral]\n"
              "Placa=1\n"
              "PlacaId=CARD=USB,DEV=0|USB Audio CODEC\n"
              "Local=" +
                  Recordings() +
                  "\n"
                  "AutoGravar=N\n"
                  "MB Livres=777\n"
                  "DiasRec=45\n"
                  "TempoRec=20\n"
                  "Copia=S\n"
                  "LocalCopia=" +
                  Backup() +
                  "\n"
                  "Prioridade=S\n"
                  "Controle=2\n"
                  "Crowley=S\n"
                  "SiglaCrowley=RADIO1\n"
                  "\n\n"
                  "[System]\n"
                  "iIdioma=3\n"
                  "sVersao=2.1.0\n"
                  "sGuid=8d2f-11\n");
    // The values in field order; iIdioma is the only int and reads back as 3.
    RecorderSettings expected{"8",          "1",      "CARD=USB,DEV=0|USB Audio CODEC",
                              Recordings(), "N",      "777",
                              "45",         "20",     "S",
                              Backup(),     "S",      "2",
                              "S",          "RADIO1", 3,
                              "2.1.0",      "8d2f-11"};
    EXPECT_EQ(settings, expected);
    // The apply's steps in order. TempoRec "20" reaches SetSegmentInterval as 1200000 ms, that is
    // 20 × 60000.
    const std::vector<std::string> applied = {
        "ApplyEncoderFormat 128 \"128\"", "SelectSoundCard 1",          "ChooseDevices 1 1",
        "SetSegmentInterval 1200000",     "TickPriorityCheckBox",       "RaiseOwnProcessPriority",
        "SelectRecordingInput 2",         "TickRecordingInputCheckBox",
    };
    EXPECT_EQ(target.calls, applied);
    EXPECT_TRUE(dialogs.shown.empty());
}

// With the backup unticked, the typed folder "/outra" is ignored and the file's "/antiga/copia"
// stays.
TEST_F(SaveSettingsTest, UntickedBackupKeepsTheFolderInTheFile) {
    SettingsPanelValues p = Panel();
    p.cbCopia = false;
    p.edLocalCopia = "/outra";
    SaveSettings(settings, p, target);
    EXPECT_EQ(settings.Copia, "N");
    EXPECT_EQ(settings.LocalCopia, "/antiga/copia");
}

// A ticked Crowley with a code that is empty or only blanks is saved as Crowley=N with an empty
// code and shows the message once. An unticked Crowley also writes an empty code, but silently. A
// real code is written as typed and trimmed only on reading back.
TEST_F(SaveSettingsTest, StationCodeRule) {
    struct Case {
        bool cbCrowley;
        std::string edSigla;
        const char* crowley;
        const char* fileLine;  // the SiglaCrowley line as written
        const char* loaded;    // SiglaCrowley as read back
        bool message;
    };
    const Case cases[] = {
        {true, "RADIO1", "S", "SiglaCrowley=RADIO1\n", "RADIO1", false},
        {true, "   ", "N", "SiglaCrowley=\n", "", true},
        {true, "", "N", "SiglaCrowley=\n", "", true},
        {true, " \t ", "N", "SiglaCrowley=\n", "", true},
        {false, "RADIO1", "N", "SiglaCrowley=\n", "", false},
        // Written as typed; the reader drops the surrounding blanks.
        {true, " AB C ", "S", "SiglaCrowley= AB C \n", "AB C", false},
    };
    for (const auto& c : cases) {
        dialogs.shown.clear();
        SettingsPanelValues p = Panel();
        p.cbCrowley = c.cbCrowley;
        p.edSigla = c.edSigla;
        // DiasRec "12" is a marker: seeing it loaded proves that the rest of the save still
        // happens when the code is rejected.
        p.diasGravar = "12";
        SaveSettings(settings, p, target);
        const std::string label = "'" + c.edSigla + "' ticked=" + std::to_string(c.cbCrowley);
        EXPECT_EQ(settings.Crowley, c.crowley) << label;
        EXPECT_NE(CfgText().find(c.fileLine), std::string::npos) << label << "\n" << CfgText();
        EXPECT_EQ(settings.SiglaCrowley, c.loaded) << label;
        EXPECT_EQ(settings.DiasRec, "12") << label << ": the save goes on";
        const std::vector<ShownDialog> shown =
            c.message ? std::vector<ShownDialog>{{DialogKind::Information, kSiglaMessage}}
                      : std::vector<ShownDialog>{};
        EXPECT_EQ(dialogs.shown, shown) << label;
    }
}

TEST_F(SaveSettingsTest, StationCodeMessageComesFromTheTranslatedLabel) {
    SettingsPanelValues p = Panel();
    p.edSigla = " ";
    SettingsSaveTexts texts;
    texts.obrigatorioInformarSiglaEmissoraCrowley = "Station code required";
    // The texts argument replaces the built-in message, so the dialog shows the given string.
    SaveSettings(settings, p, target, texts);
    const std::vector<ShownDialog> shown = {{DialogKind::Information, "Station code required"}};
    EXPECT_EQ(dialogs.shown, shown);
}

// A list with nothing chosen is written as -1. For Formato, the load that follows throws an
// Exception and uses "4"; for Controle, the input steps are skipped.
TEST_F(SaveSettingsTest, NothingSelectedIsWrittenAsMinusOne) {
    SettingsPanelValues p = Panel();
    p.cbFormatoIndex = -1;
    p.cbControleIndex = -1;  // a list of inputs, none chosen
    p.cbIdiomasIndex = -1;
    // No format is no usable format: the file says -1, the load that
    // follows reports it and uses the default.
    EXPECT_THROW(SaveSettings(settings, p, target), Exception);
    EXPECT_EQ(settings.Formato, "4");
    const std::string text = CfgText();
    for (const char* line : {"Formato=-1\n", "Controle=-1\n", "iIdioma=-1\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(settings.iIdioma, -1);
    EXPECT_EQ(settings.Controle, "-1");
    // "-1" means no input chosen: nothing is selected or ticked on the card.
    for (const char* step : {"SelectRecordingInput -1", "TickRecordingInputCheckBox"})
        EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), step), 0) << step;
}

// A card missing at start-up leaves the card and input lists empty: a save
// then keeps the station's card and input for when the card returns.
TEST_F(SaveSettingsTest, EmptyListsKeepTheSavedCardAndInput) {
    // Gives the file a card and input that differ from the panel, so keeping them is visible.
    SettingsDocument doc = SettingsDocument::ReadFile(CfgPath());
    doc.Set("Geral", "Placa", "2");
    doc.Set("Geral", "PlacaId", "CARD=USB,DEV=0|USB Audio CODEC");
    doc.Set("Geral", "Controle", "1");
    doc.WriteFile(CfgPath());
    SettingsPanelValues p = Panel();
    p.cbPlacasIndex = -1;
    p.cbPlacasIdentity.clear();
    p.cbControleIndex = -1;
    p.cbControleCount = 0;
    // No card listed, to match the empty panel lists.
    target.soundCards = 0;
    SaveSettings(settings, p, target);
    const SettingsDocument saved = SettingsDocument::ReadFile(CfgPath());
    EXPECT_EQ(saved.Get("Geral", "Placa"), "2");
    EXPECT_EQ(saved.Get("Geral", "PlacaId"), "CARD=USB,DEV=0|USB Audio CODEC");
    EXPECT_EQ(saved.Get("Geral", "Controle"), "1");
    EXPECT_EQ(saved.Get("Geral", "Local"), Recordings()) << "the rest is saved";
}

// While recording, the new length is saved and loaded into memory, but the running segment
// interval is not set.
TEST_F(SaveSettingsTest, SaveWhileRecordingKeepsTheRunningSegmentLength) {
    target.recording = true;
    SaveSettings(settings, Panel(), target);
    EXPECT_EQ(settings.TempoRec, "20");
    EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "SetSegmentInterval 1200000"),
              0);

    // The next load with recording stopped takes the new length over.
    target.recording = false;
    target.calls.clear();
    // This load applies the 20-minute length once, as 1200000 ms.
    LoadSettings(settings, target);
    EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "SetSegmentInterval 1200000"),
              1);
}

// With the file gone, the rebuilt file has the defaults: MB Livres returns to "200" and sGuid is
// empty, while Formato comes from the panel.
TEST_F(SaveSettingsTest, DeletedFileIsRebuiltFromTheDefaultsBeforeSaving) {
    fs::remove(CfgPath());
    SaveSettings(settings, Panel(), target);
    EXPECT_EQ(settings.MBLivres, "200");
    EXPECT_EQ(settings.sGuid, "");
    EXPECT_EQ(settings.Formato, "8");
}

// A directory at the atomic temp path stops the write. The exception names that path, and the
// file, the settings in memory and the target's log stay as before, because no reload or apply
// runs.
TEST_F(SaveSettingsTest, FailedWriteLeavesFileAndMemoryAsTheyWere) {
    const std::string before = CfgText();
    const RecorderSettings inMemory = settings;
    fs::create_directory(AtomicTempPath(CfgPath()));
    try {
        SaveSettings(settings, Panel(), target);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(AtomicTempPath(CfgPath())), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(CfgText(), before);
    EXPECT_EQ(settings, inMemory);
    EXPECT_TRUE(target.calls.empty());
}

// The event log's line of each save: every key written whose value, as the
// file reads back, changed, from what to what and in the order written;
// nothing when the write fails.
TEST_F(SaveSettingsTest, TheEventLogNamesEachKeyTheSaveChangedInTheOrderWritten) {
    const std::string log = tmp.file("events.log");
    SetEventLogPath(log);
    struct LogBack {
        // Resets the event log on any exit from the test body, so later tests do not write to this
        // folder.
        ~LogBack() { SetEventLogPath(""); }
    } logBack;
    const auto texts = [&] {
        std::vector<std::string> lines;
        std::istringstream in(fs::exists(log) ? test::ReadFileBytes(log) : std::string());
        // Drops a fixed 20-character prefix from each line, then deletes the log, so each call
        // sees only the lines added since the previous call.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
        fs::remove(log);
        return lines;
    };
    const auto changed = [](const char* section, const char* key, const std::string& before,
                            const std::string& after) {
        // Builds one entry in the form: [section] key: "before" → "after".
        return "[" + std::string(section) + "] " + key + ": \"" + before + "\" → \"" + after + "\"";
    };

    // Over the defaults (and the fixture's LocalCopia), every key the panel
    // writes; MB Livres, sVersao and sGuid are not written and so not named.
    SaveSettings(settings, Panel(), target);
    // In the order written, which differs from the order of keys in the file shown by the first
    // test. Controle starts at "-1" and Local at the default Audio folder.
    const std::vector<std::string> all = {
        changed("Gravacao", "Formato", "4", "8"),
        changed("Geral", "Placa", "0", "1"),
        changed("Geral", "PlacaId", "", "CARD=USB,DEV=0|USB Audio CODEC"),
        changed("Geral", "Local", tmp.dir() + "Audio", Recordings()),
        changed("Geral", "Controle", "-1", "2"),
        changed("Geral", "AutoGravar", "S", "N"),
        changed("Geral", "Prioridade", "N", "S"),
        changed("Geral", "Copia", "N", "S"),
        changed("Geral", "LocalCopia", "/antiga/copia", Backup()),
        changed("Geral", "Crowley", "N", "S"),
        changed("Geral", "SiglaCrowley", "", "RADIO1"),
        changed("Geral", "DiasRec", "30", "45"),
        changed("Geral", "TempoRec", "10", "20"),
        changed("System", "iIdioma", "-1", "3"),
    };
    std::string joined;
    // Entries are joined with "; ", and the line ends with a full stop.
    for (const std::string& one : all) joined += (joined.empty() ? "" : "; ") + one;
    EXPECT_EQ(texts(), std::vector<std::string>{"Configurações gravadas: " + joined + "."});

    struct Case {
        const char* name;
        std::function<void(SettingsPanelValues&)> change;
        std::string logged;
    };
    // The cases run in sequence on the file that the previous save left. The last case unticks the
    // backup again, but Copia is already N from the case before, so only Crowley and SiglaCrowley
    // are named.
    const Case cases[] = {
        {"the same again", [](SettingsPanelValues&) {}, "Configurações gravadas sem alterações."},
        // Written with its blanks, read back without them: the same value.
        {"blanks around a value", [](SettingsPanelValues& p) { p.diasGravar = " 45\t"; },
         "Configurações gravadas sem alterações."},
        {"the backup unticked: its folder stays",
         [](SettingsPanelValues& p) {
             p.cbCopia = false;
             p.edLocalCopia = "/outra";
         },
         "Configurações gravadas: " + changed("Geral", "Copia", "S", "N") + "."},
        {"a blank station code clears it",
         [](SettingsPanelValues& p) {
             p.cbCopia = false;
             p.edSigla = " ";
         },
         "Configurações gravadas: " + changed("Geral", "Crowley", "S", "N") + "; " +
             changed("Geral", "SiglaCrowley", "RADIO1", "") + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPanelValues p = Panel();
        c.change(p);
        SaveSettings(settings, p, target);
        EXPECT_EQ(texts(), std::vector<std::string>{c.logged});
    }

    // Not written: nothing to tell.
    fs::create_directory(AtomicTempPath(CfgPath()));
    EXPECT_THROW(SaveSettings(settings, Panel(), target), Exception);
    EXPECT_EQ(texts(), std::vector<std::string>{});
}

// A value that cannot work is refused before anything is written or
// applied: the settings in use stay, and the warning names every value
// with its reason.
TEST_F(SaveSettingsTest, AValueThatCannotWorkIsRefusedAndNothingChanges) {
    const std::string file = tmp.file("a-file");
    // A plain file to offer where a folder is expected.
    WriteFileBytes(file, "x");
    struct Case {
        const char* name;
        std::function<void(SettingsPanelValues&)> change;
        std::vector<std::string> named;  // in the warning
    };
    // Each case lists the substrings that the single warning must contain; an empty recording
    // folder is reported with the ENOENT text alone.
    const Case cases[] = {
        {"a recording folder that is not there",
         [&](SettingsPanelValues& p) { p.edLocal = tmp.dir() + "sumiu"; },
         {tmp.dir() + "sumiu", std::strerror(ENOENT)}},
        {"a file as the recording folder",
         [&](SettingsPanelValues& p) { p.edLocal = file; },
         {file, std::strerror(ENOTDIR)}},
        {"an empty recording folder",
         [](SettingsPanelValues& p) { p.edLocal.clear(); },
         {std::strerror(ENOENT)}},
        {"a backup folder that is not there, the backup on",
         [&](SettingsPanelValues& p) { p.edLocalCopia = tmp.dir() + "sem-copia"; },
         {tmp.dir() + "sem-copia"}},
        {"a segment length that is no number",
         [](SettingsPanelValues& p) { p.tempoGravar = "dez"; },
         {"\"dez\"", "TempoRec"}},
        {"days below zero",
         [](SettingsPanelValues& p) { p.diasGravar = "-1"; },
         {"\"-1\"", "DiasRec"}},
        {"two at once, both named",
         [&](SettingsPanelValues& p) {
             p.edLocal = tmp.dir() + "sumiu";
             // An empty segment length is refused too, and both reasons appear in one warning.
             p.tempoGravar = "";
         },
         {tmp.dir() + "sumiu", "TempoRec"}},
    };
    // Captured once: since every case is refused, the file and memory must match this after each
    // case.
    const std::string before = CfgText();
    const RecorderSettings inMemory = settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        SettingsPanelValues p = Panel();
        c.change(p);
        SaveSettings(settings, p, target);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Warning);
        const std::string& text = dialogs.shown[0].text;
        // rfind with position 0 checks that the warning starts with the SettingsNotSaved string.
        EXPECT_EQ(text.rfind(LoadResString(msg::SettingsNotSaved), 0), 0u) << text;
        for (const std::string& part : c.named)
            EXPECT_NE(text.find(part), std::string::npos) << text;
        EXPECT_EQ(CfgText(), before);
        EXPECT_EQ(settings, inMemory);
        EXPECT_TRUE(target.calls.empty());
    }
    // A backup folder that is not there is no matter while the backup is off.
    SettingsPanelValues p = Panel();
    // With the backup off, its missing folder is not checked; the save goes through and sets
    // Local.
    p.cbCopia = false;
    p.edLocalCopia = tmp.dir() + "sem-copia";
    dialogs.shown.clear();
    SaveSettings(settings, p, target);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(settings.Local, Recordings());
}

// A folder that exists but takes no file: only creating one tells.
TEST_F(SaveSettingsTest, AFolderThatTakesNoFileIsRefusedWithTheSystemsReason) {
    // A 64k tmpfs in the test folder; the test is skipped when it cannot be mounted.
    test::TinyTmpfs drive(tmp.dir() + "drive", "64k");
    if (!drive.Mounted()) GTEST_SKIP() << drive.Error();
    // Remounted read-only, the folder exists but creating a file in it fails with EROFS.
    ASSERT_EQ(::mount(nullptr, drive.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    // FolderRefusal returns the system's reason text, and "" for a folder that takes files.
    EXPECT_EQ(FolderRefusal(drive.Path()), std::strerror(EROFS));
    SettingsPanelValues p = Panel();
    p.edLocal = drive.Path();
    const std::string before = CfgText();
    SaveSettings(settings, p, target);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_NE(dialogs.shown[0].text.find(std::strerror(EROFS)), std::string::npos);
    EXPECT_EQ(CfgText(), before);
    EXPECT_EQ(FolderRefusal(Recordings()), "");
    // The probe file FolderRefusal creates in a usable folder is removed again.
    EXPECT_TRUE(fs::is_empty(Recordings())) << "the probe leaves nothing behind";
}

}  // namespace
}  // namespace zt
