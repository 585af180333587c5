#pragma once
// The main window on fake ALSA cards (their controls kept by a real ALSA
// control plugin) behind the real ALSA mixer back end: the fixture the
// window's sound-card tests share.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "platform/Paths.h"
#include "settings/SettingsFile.h"
#include "support/AlsaFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt::test {

// The fake card starts with every volume at 20, every switch on and "Mic"
// as the input source (items "Line", "Mic", "CD").
inline constexpr long kLine = 0, kMic = 1, kCD = 2;

// The texts of a list, in order.
inline QStringList Items(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

class MainWindowMixerTest : public ::testing::Test {
protected:
    explicit MainWindowMixerTest(
        std::vector<AlsaFixturePcm> pcms = {CardPcm("zt_card", AlsaCardVariant::Full, "Fake Card")})
        : fx_(std::make_unique<AlsaFixture>(std::move(pcms))) {
        SetExecutableDirOverride(exeDir_.dir());
    }
    ~MainWindowMixerTest() override {
        window_.reset();
        SetExecutableDirOverride("");
    }

    // The window on a cfg.ini with these values (no automatic recording
    // unless asked) and, when given, these capture devices.
    TFrmGravar& Create(std::map<std::string, std::string> settings = {},
                       std::optional<std::vector<AlsaPcmDevice>> devices = std::nullopt) {
        MainWindowServices services;
        services.captureDevices = std::move(devices);
        return CreateWith(std::move(settings), std::move(services));
    }
    // The same with these services.
    TFrmGravar& CreateWith(std::map<std::string, std::string> settings,
                           MainWindowServices services) {
        settings.emplace("AutoGravar", "N");
        WriteSettings(exeDir_.dir(), settings);
        services.watchSignals = false;
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        return *window_;
    }
    // The value of a key of cfg.ini as the file holds it.
    std::string Saved(const std::string& key) const {
        return SettingsDocument::ReadFile(exeDir_.file("cfg.ini")).Get("Geral", key.c_str());
    }
    AlsaCardState Card(const std::string& pcm = "zt_card") { return fx_->CardState(pcm); }
    // A choice of the operator in a list of the window.
    void Choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs_.shown) texts.push_back(shown.text);
        return texts;
    }

    TempDir exeDir_;
    std::unique_ptr<AlsaFixture> fx_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<TFrmGravar> window_;
};

}  // namespace zt::test
