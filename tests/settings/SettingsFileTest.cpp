/*
 * Checks the cfg.ini settings file end to end. LoadSettings should create the defaults on first
 * start and apply them to a recording target. ReadSettingsFile and SettingsDocument should read
 * hand-written files without regard to case and rewrite them in place, and values that would break
 * a line should be refused. A failure must leave the old file and the caller's settings untouched
 * and apply nothing to the target. Writes go through a temporary file beside cfg.ini
 * (AtomicTempPath), and several tests check that this copy never outlives a write, whether it
 * succeeds or fails.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "settings/ApplySettings.h"
#include "settings/RecordingTarget.h"
#include "settings/SettingsFile.h"
#include "support/FileSystemLimits.h"

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

class SettingsFileTest : public test::SettingsFixture {};

// The exact text a fresh installation gets: three sections, the seventeen keys with their
// defaults, and two blank lines after each section but the last. exeDir is expected to end with a
// separator, since Local is formed by appending "Audio" to it directly.
std::string DefaultFileText(const std::string& exeDir) {
    return "[Gravacao]\n"
           "Formato=4\n"
           "\n\n"
           "[Geral]\n"
           "Placa=0\n"
           "PlacaId=\n"
           "Local=" +
           exeDir +
           "Audio\n"
           "AutoGravar=S\n"
           "MB Livres=200\n"
           "DiasRec=30\n"
           "TempoRec=10\n"
           "Copia=N\n"
           "LocalCopia=\n"
           "Prioridade=N\n"
           "Controle=-1\n"
           "Crowley=N\n"
           "SiglaCrowley=\n"
           "\n\n"
           "[System]\n"
           "iIdioma=-1\n"
           "sVersao=\n"
           "sGuid=\n";
}

TEST_F(SettingsFileTest, FirstStartWritesTheSeventeenDefaultsThenLoadsAndAppliesThem) {
    RecorderSettings settings;
    LoadSettings(settings, target);

    // The defaults are written byte for byte by the first LoadSettings, and the temporary copy
    // used to write them is gone afterwards.
    EXPECT_EQ(CfgText(), DefaultFileText(tmp.dir()));
    EXPECT_FALSE(fs::exists(AtomicTempPath(CfgPath())));

    // The seventeen values in the order the file lists them; the language index is held as a
    // number, the rest as text.
    RecorderSettings expected{
        "4", "0", "", tmp.dir() + "Audio", "S", "200", "30", "10", "N", "", "N", "-1", "N", "",
        -1,  "",  ""};
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(settings.Local.back(), 'o') << "no trailing separator";

    // A new installation chooses no input: the card's input stays as the
    // station set it.
    const std::vector<std::string> steps = {
        "ApplyEncoderFormat 64 \"64\"",
        "SelectSoundCard 0",
        "ChooseDevices 0 0",
        "SetSegmentInterval 600000",
    };
    EXPECT_EQ(target.calls, steps);
}

TEST_F(SettingsFileTest, ProgramUsesTheExecutableFolder) {
    // The first check relies on the executable folder being the test folder; an empty override
    // returns to the real executable folder, with cfg.ini and Audio directly inside it.
    EXPECT_EQ(SettingsFilePath(), tmp.dir() + "cfg.ini");
    SetExecutableDirOverride("");
    EXPECT_EQ(SettingsFilePath(), ExecutableDir() + "cfg.ini");
    EXPECT_EQ(DefaultRecordingFolder(), ExecutableDir() + "Audio");
}

TEST_F(SettingsFileTest, HandWrittenFileIsReadWithoutRegardToCaseAndRewrittenInPlace) {
    WriteFileBytes(CfgPath(),
                   "; written by hand\r\n"
                   "[GERAL]\r\n"
                   "placa = 2\r\n"
                   "mb livres=500\r\n"
                   "LOCAL=/srv/gravações\r\n"
                   "outra=mantida\r\n"
                   "[gravacao]\r\n"
                   "FORMATO=7\r\n"
                   "[system]\r\n"
                   "IIDIOMA=1\r\n");
    // Section and key names match regardless of case, spaces around '=' are trimmed ("placa = 2"
    // reads as "2"), CRLF line ends and a leading comment are accepted, and the accented path
    // comes back unchanged.
    const RecorderSettings s = ReadSettingsFile();
    EXPECT_EQ(s.Formato, "7");
    EXPECT_EQ(s.Placa, "2");
    EXPECT_EQ(s.MBLivres, "500");
    EXPECT_EQ(s.Local, "/srv/gravações");
    EXPECT_EQ(s.iIdioma, 1);
    // Missing keys read as empty text; the file is not completed with defaults.
    EXPECT_EQ(s.TempoRec, "");
    EXPECT_EQ(s.AutoGravar, "");

    // The rewrite keeps each existing key's spelling and place, keeps the unknown key and the
    // comment, appends a new key at the end of its section, writes LF only, and puts two blank
    // lines before every section header.
    SettingsDocument doc = SettingsDocument::ReadFile(CfgPath());
    doc.Set("Geral", "Placa", "3");
    doc.Set("Geral", "TempoRec", "15");
    doc.WriteFile(CfgPath());
    EXPECT_EQ(CfgText(),
              "; written by hand\n\n\n"
              "[GERAL]\n"
              "placa=3\n"
              "mb livres=500\n"
              "LOCAL=/srv/gravações\n"
              "outra=mantida\n"
              "TempoRec=15\n"
              "\n\n"
              "[gravacao]\n"
              "FORMATO=7\n"
              "\n\n"
              "[system]\n"
              "IIDIOMA=1\n");
}

TEST_F(SettingsFileTest, LanguageIndexThatIsNotANumberLoadsAsMinusOne) {
    struct Case {
        const char* line;
        int expected;
    };
    // Only a whole integer counts: "12abc" is refused while spaces around a number are accepted,
    // and a missing key reads as -1 as well.
    const Case cases[] = {
        {"iIdioma=abc", -1},   {"iIdioma=", -1},   {"", -1},           {"iIdioma=2", 2},
        {"iIdioma=12abc", -1}, {"iIdioma= 3 ", 3}, {"iIdioma=-1", -1},
    };
    for (const auto& c : cases) {
        // Each case rewrites the whole file, so no earlier case carries into the next.
        WriteFileBytes(CfgPath(), std::string("[System]\n") + c.line + "\n");
        EXPECT_EQ(ReadSettingsFile().iIdioma, c.expected) << c.line;
    }
}

TEST_F(SettingsFileTest, AccentedValuesSurviveARoundTripAsUtf8) {
    const std::string folder = "/home/joão/Gravações Ção";
    SettingsDocument doc = SettingsDocument::Defaults(tmp.dir());
    doc.Set("Geral", "LocalCopia", folder);
    doc.WriteFile(CfgPath());
    // The escaped bytes are the UTF-8 form of the accented letters, so the value reaches the file
    // as UTF-8 and reads back equal.
    EXPECT_NE(CfgText().find("LocalCopia=/home/jo\xC3\xA3o/Grava\xC3\xA7\xC3\xB5"
                             "es"),
              std::string::npos);
    EXPECT_EQ(ReadSettingsFile().LocalCopia, folder);
}

TEST_F(SettingsFileTest, ValueWithALineBreakIsRefusedInsteadOfForgingKeys) {
    SettingsDocument doc = SettingsDocument::Defaults(tmp.dir());
    // A newline, a carriage return and a NUL byte each throw; the first would otherwise write a
    // line that reads back as an extra key.
    for (const std::string& v :
         {std::string("a\nCrowley=S"), std::string("a\rb"), std::string("a\0b", 3)}) {
        EXPECT_THROW(doc.Set("Geral", "Local", v), Exception);
    }
    // A refused Set leaves the earlier value in place.
    EXPECT_EQ(doc.Get("Geral", "Local"), tmp.dir() + "Audio");
}

TEST_F(SettingsFileTest, UnreadableSettingsFileRaisesAClearErrorAndAppliesNothing) {
    // A folder where cfg.ini should be makes reading fail with the system's own error text.
    fs::create_directory(CfgPath());
    RecorderSettings settings;
    settings.Formato = "9";
    try {
        LoadSettings(settings, target);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message must name both the path and the cause.
        EXPECT_NE(std::string(e.what()).find(CfgPath()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
    }
    // The settings passed in keep their earlier value and the target gets no call, so a failed
    // load changes nothing.
    EXPECT_EQ(settings.Formato, "9");
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(SettingsFileTest, SettingsFileThatCannotBeCreatedRaisesAClearError) {
    // The executable "folder" is a regular file: nothing can be created in it.
    WriteFileBytes(tmp.file("notadir"), "x");
    RecorderSettings settings;
    try {
        // The third argument stands for the executable folder; the trailing slash makes cfg.ini a
        // path under a regular file.
        LoadSettings(settings, target, tmp.file("notadir") + "/");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(target.calls.empty());
}

// The failures a power cut or a full disk produce in the middle of a write:
// cfg.ini must stay whole and the half-written copy must not linger.
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileIntact) {
    const std::string old = "[Geral]\nPlaca=1\nLocalCopia=/backup\n";
    SettingsDocument doc = SettingsDocument::Defaults(tmp.dir());

    {  // The temporary name is taken by a folder: the write cannot even start.
        WriteFileBytes(CfgPath(), old);
        // With a folder at the temporary path the write fails before cfg.ini is touched; the
        // folder is removed afterwards so the next block starts clean.
        fs::create_directory(AtomicTempPath(CfgPath()));
        EXPECT_THROW(doc.WriteFile(CfgPath()), Exception);
        EXPECT_EQ(CfgText(), old);
        fs::remove(AtomicTempPath(CfgPath()));
    }
    {  // The disk fills up part-way: the file size limit stops the write.
        WriteFileBytes(CfgPath(), old);
        std::string message;
        {
            // 64 bytes is less than the default text, whose first lines alone exceed it, so the
            // write stops part-way; ASSERT ends the test where the limit cannot be set. The limit
            // is lifted at the end of the inner block, before the file is read back.
            test::FileSizeLimit limit(64);
            ASSERT_TRUE(limit.Active());
            try {
                doc.WriteFile(CfgPath());
            } catch (const Exception& e) {
                message = e.what();
            }
        }
        // The error names the failed write, and the partial copy is removed instead of taking
        // cfg.ini's place.
        EXPECT_NE(message.find("write"), std::string::npos) << message;
        EXPECT_EQ(CfgText(), old);
        EXPECT_FALSE(fs::exists(AtomicTempPath(CfgPath())));
    }
    {  // A stale temporary file from an earlier crash is simply replaced.
        // A leftover temporary file does not block the write; it is overwritten and gone once the
        // write ends.
        WriteFileBytes(AtomicTempPath(CfgPath()), "half a fi");
        doc.WriteFile(CfgPath());
        EXPECT_EQ(CfgText(), DefaultFileText(tmp.dir()));
        EXPECT_FALSE(fs::exists(AtomicTempPath(CfgPath())));
    }
}

TEST_F(SettingsFileTest, ReplacingKeepsThePermissionsOfTheOldFile) {
    WriteFileBytes(CfgPath(), "[Geral]\n");
    // Owner read and write only, a narrow mode that lets the check tell a kept mode from a newly
    // created file's.
    fs::permissions(CfgPath(), fs::perms::owner_read | fs::perms::owner_write);
    WriteDefaultSettings();
    EXPECT_EQ(fs::status(CfgPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(CfgText(), DefaultFileText(tmp.dir()));
}

}  // namespace
}  // namespace zt
