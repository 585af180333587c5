// The program's folder is writable, so a language file beside it may have
// been made to exhaust the program: the main window still starts with it,
// in whatever it could read of the file, and the automatic recording starts.

#include <gtest/gtest.h>

#include <QComboBox>
#include <map>
#include <string>
#include <vector>

#include "LcfBuilder.h"
#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/skin/OutlineLabel.h"
#include "audio/capture/WaveInTestSupport.h"
#include "lang/HostileLcf.h"
#include "lang/Lcf.h"
#include "platform/Paths.h"
#include "support/AlsaFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt {
namespace {

// The shipped languages' resources.
std::map<std::string, std::string> ShippedResources() {
    const std::string dir = ZT_LANGUAGE_SOURCES "/";
    return lcf::BuildResources(
        {lcf::ReadSourceFile(dir + "pt-BR.txt"), lcf::ReadSourceFile(dir + "en-US.txt"),
         lcf::ReadSourceFile(dir + "es-ES.txt")},
        {});
}

class HostileLanguageFileTest : public ::testing::Test {
protected:
    HostileLanguageFileTest() : fx_(std::string(44100 * 4, '\0')) {
        SetExecutableDirOverride(exeDir_.dir());
    }
    ~HostileLanguageFileTest() override {
        window_.reset();
        UnloadLanguage();
        SetExecutableDirOverride("");
    }

    test::TempDir exeDir_;
    test::AlsaFixture fx_;
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<TFrmGravar> window_;
};

TEST_F(HostileLanguageFileTest, TheWindowStartsAndRecordsBesideACraftedFile) {
    struct Case {
        const char* name;
        std::string file;
        int languages;        // listed
        QString recordLabel;  // LabelGravar's text, in English (saved choice 1)
    };
    // Every entry of the main window's class points at one record whose
    // text is 512 KiB; 64 Ki entries (about 1 MiB of file).
    std::map<std::string, std::string> shared = ShippedResources();
    shared["TFRMGRAVAR"] = test::SharedRecordClass(1 << 16, 512 << 10, 3, "LabelGravar-Caption");
    // Names overlapping within the length a real name can have, 30 000 of
    // them: they would cost many times the file.
    const std::vector<Case> cases = {
        {"window entries sharing one large record", lcf::BuildResourceModule(shared), 3,
         QString(256 << 10, 'A')},
        {"long overlapping names",
         test::ModuleWithCraftedNames(ShippedResources(), 32000, 1 << 15, 0xFFFF), 3, "Record"},
        {"short overlapping names",
         test::ModuleWithCraftedNames(ShippedResources(), 30000, 192, 256), 0, "Gravar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFileBytes(exeDir_.file("ZeltaTresona.lcf"), c.file);
        test::WriteSettings(exeDir_.dir(), {{"iIdioma", "1"}});
        MainWindowServices services;
        services.watchSignals = false;
        services.terminate = [] {};
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        TFrmGravar& w = *window_;
        w.show();
        ASSERT_TRUE(test::RunUntil([&] { return w.IsRecording(); }, std::chrono::seconds(5)));
        EXPECT_EQ(w.LanguageList()->count(), c.languages);
        const TOutlineLabel* record = w.findChild<TOutlineLabel*>("LabelGravar");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Caption(), c.recordLabel);
        EXPECT_TRUE(dialogs_.shown.empty());
        w.StopRecording();
        window_.reset();
        UnloadLanguage();
    }
}

}  // namespace
}  // namespace zt
