#pragma once
// The one stand-in for the window a recording session reports to: what the
// window would show, kept as plain fields.

#include <string>
#include <vector>

#include "recorder/RecordingSession.h"

namespace zt::test {

struct ViewLog : RecordingView {
    std::string tempo, dias, livre, ocupado, banner;
    int percent = -1;
    bool buttonsRecording = false;
    int captureStarts = 0, captureStops = 0;
    std::vector<bool> recordingStates;
    std::vector<std::string> alarms;

    void ShowElapsed(const std::string& t, const std::string& d) override {
        tempo = t;
        dias = d;
    }
    void ShowDiskFigures(const std::string& l, const std::string& o, int p) override {
        livre = l;
        ocupado = o;
        percent = p;
    }
    void ShowFormat(const std::string& b) override { banner = b; }
    void ShowRecordButtons(bool recording) override { buttonsRecording = recording; }
    void CaptureStarted() override { ++captureStarts; }
    void CaptureStopped() override { ++captureStops; }
    void RecordingStateChanged(bool recording) override { recordingStates.push_back(recording); }
    void ShowRecordingAlarm(const std::string& why) override { alarms.push_back(why); }
};

}  // namespace zt::test
