/*
 * RecordingTarget implements SettingsTarget for tests. Each action call appends one text line to
 * `calls`, and each query answers from a public field that the test sets beforehand, so a test can
 * script the machine and then compare the exact order of steps. SettingsFixture points the
 * executable folder at a new temporary folder before each test and clears that setting afterwards,
 * so each test's cfg.ini starts from an empty folder.
 */
#pragma once
// A settings target that logs every step it is asked to perform, and a
// fixture that points the executable folder at a fresh temporary folder.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "settings/SettingsTarget.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt::test {

// Queries such as SoundCardCount or IsRecording are not logged, so `calls` holds only the actions,
// in the order they were asked for.
class RecordingTarget : public SettingsTarget {
public:
    void ApplyEncoderFormat(const EncoderFormatChoice& f) override {
        // Logs the bitrate and then the quoted banner number, e.g. "ApplyEncoderFormat 128
        // \"128\"" as the save test expects for format 8.
        Log("ApplyEncoderFormat " + std::to_string(f.bitrateKbps) + " \"" + f.bannerNumber + "\"");
    }
    int SoundCardCount() const override { return soundCards; }
    std::vector<std::string> SoundCardIdentities() const override { return identities; }
    void SelectSoundCard(int placa) override { Log("SelectSoundCard " + std::to_string(placa)); }
    bool IsRecording() const override { return recording; }
    bool HasProductInfoApi() const override { return productInfoApi; }
    void ChooseDevices(int capture, int mixer) override {
        Log("ChooseDevices " + std::to_string(capture) + " " + std::to_string(mixer));
    }
    void SetSegmentInterval(int ms) override { Log("SetSegmentInterval " + std::to_string(ms)); }
    bool IsNTFamily() const override { return ntFamily; }
    void TickPriorityCheckBox() override { Log("TickPriorityCheckBox"); }
    void RaiseOwnProcessPriority() override {
        Log("RaiseOwnProcessPriority");
        // The step is logged before the throw, so it still appears in `calls` when `raiseFails`
        // makes it fail.
        if (raiseFails) throw Exception("List index out of bounds (-1)");
    }
    void SelectRecordingInput(int controle) override {
        Log("SelectRecordingInput " + std::to_string(controle));
    }
    void TickRecordingInputCheckBox() override { Log("TickRecordingInputCheckBox"); }

    // Tests set these fields before the call under test; for example, soundCards = 0 plays a
    // machine with no card listed.
    int soundCards = 4;
    std::vector<std::string> identities;  // none known by default
    bool recording = false;
    bool productInfoApi = false;
    bool ntFamily = true;
    bool raiseFails = false;
    // Every logged action in call order; tests clear it after their own setup loads so that only
    // the steps under test remain.
    std::vector<std::string> calls;

private:
    void Log(std::string call) { calls.push_back(std::move(call)); }
};

// The executable folder is a fresh temporary folder for each test.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override { SetExecutableDirOverride(tmp.dir()); }
    // Clears the override so it does not outlast this test's temporary folder.
    void TearDown() override { SetExecutableDirOverride(""); }

    std::string CfgPath() const { return tmp.file("cfg.ini"); }
    // Reads the raw bytes so tests can compare the exact file text, blank lines included.
    std::string CfgText() const { return ReadFileBytes(CfgPath()); }

    TempDir tmp;
    ScriptedDialogs dialogs;
    RecordingTarget target;
};

}  // namespace zt::test
