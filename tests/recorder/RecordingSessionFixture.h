#pragma once
// The recording session's fixture: driven by a manual clock over the real
// capture chain (paced ALSA capture from a test PCM, the real MP3 encoder
// writing real files in a temporary recording folder). The per-buffer
// handler is called directly at chosen clock times (the real buffers arrive
// only while a test runs the event loop).

#include "recorder/RecordingSession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture/WaveIn.h"
#include "audio/capture/WaveInTestSupport.h"
#include "audio/capture/alsa/AlsaWaveInBackend.h"
#include "audio/encode/MP3Encoder.h"
#include "audio/files/Mpg123TestDecoder.h"
#include "displays/Connector.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/EventLog.h"
#include "platform/Exceptions.h"
#include "recorder/RecorderChain.h"
#include "support/AlsaFixture.h"
#include "support/FileSystemLimits.h"
#include "support/RecordingViewLog.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt::test {

namespace fs = std::filesystem;

constexpr double kSecond = 1.0 / 86400.0;

inline TDateTime At(int day, int hour, int minute, int second, int msec = 0) {
    return EncodeDateTime(2012, 12, day, hour, minute, second, msec);
}

class RecordingSessionTest : public ::testing::Test {
protected:
    RecordingSessionTest() : fx_(std::string(4 * 44100 * 4, '\0')) {
        previousClock_ = SetClock(&clock_);
        wave_.SetBackend(std::make_unique<AlsaWaveInBackend>(fx_.Devices()));
        ConfigureRecorderChain(wave_, connector_, mp3_);
        local_ = (dir_.path() / "Audio").string();
        fs::create_directory(local_);
        settings_.Formato = "4";
        settings_.Local = local_;
        settings_.MBLivres = "0";
        settings_.DiasRec = "30";
        settings_.TempoRec = "10";
        settings_.Copia = "N";
        settings_.Crowley = "N";
        session_ = std::make_unique<RecordingSession>(settings_, wave_, mp3_, view_);
        session_->SetSegmentInterval(10 * 60000);
    }
    ~RecordingSessionTest() override {
        session_.reset();
        wave_.Close();
        SetClock(previousClock_);
    }

    void StartAt(TDateTime when) {
        clock_.Set(when);
        session_->Start();
        ASSERT_TRUE(session_->IsRecording());
    }
    // Each step waits for the file work it queued (renames, copies,
    // deletions run on the session's worker), so its results can be seen.
    void StopAt(TDateTime when) {
        clock_.Set(when);
        session_->Stop();
        session_->WaitForFileWork();
        ASSERT_FALSE(session_->IsRecording());
    }
    void RotateAt(TDateTime when) {
        clock_.Set(when);
        struct Wait {
            RecordingSession* session;
            ~Wait() { session->WaitForFileWork(); }
        } wait{session_.get()};
        session_->RotateSegment();
    }
    void BufferAt(TDateTime when) {
        clock_.Set(when);
        struct Wait {
            RecordingSession* session;
            ~Wait() { session->WaitForFileWork(); }
        } wait{session_.get()};
        session_->OnCapturedBuffer();
    }
    // Lets real buffers reach the encoder for a while.
    void Capture(int ms) {
        const int64_t target = wave_.RecordedBytes() + int64_t(ms) * 44100 * 4 / 1000;
        ASSERT_TRUE(test::RunUntil([&] { return wave_.RecordedBytes() >= target; }));
    }
    std::string InLocal(const std::string& name) const { return local_ + "/" + name; }
    std::vector<std::string> LocalNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(local_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    void SetMtime(const std::string& path, TDateTime when) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::floor(ToUnixSeconds(when)));
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
    }

    ManualClock clock_{At(8, 12, 0, 0)};
    Clock* previousClock_ = nullptr;
    test::AlsaFixture fx_;
    test::ScriptedDialogs dialogs_;
    test::TempDir dir_;
    std::string local_;
    RecorderSettings settings_;
    TMMCustomWaveIn wave_{"WaveIn"};
    TMMConnector connector_{"MMConnector1"};
    TMMMP3Encoder mp3_{"MP3"};
    ViewLog view_;
    std::unique_ptr<RecordingSession> session_;
};

}  // namespace zt::test
