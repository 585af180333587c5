// The recorder's failures in the operator's language. With English or
// Spanish loaded from the shipped language sources, a failure on the
// recording path (the recording folder missing, no sound card, a card that
// refuses the recording format, a card pulled out while recording) shows its
// message, its alarm and its event log lines wholly in that language: every
// word of the recorder and its components comes from the numbered strings of
// the language, and only the system's own reason (strerror) is left as the
// system words it. No line keeps a built-in Portuguese frame around a
// translated reason, nor the other way round.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LcfBuilder.h"
#include "audio/capture/WaveIn.h"
#include "audio/capture/WaveInTestSupport.h"
#include "audio/capture/alsa/AlsaWaveInBackend.h"
#include "audio/encode/MP3Encoder.h"
#include "displays/Connector.h"
#include "lang/CodePages.h"
#include "lang/Lcf.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/EventLog.h"
#include "platform/Exceptions.h"
#include "platform/ResStrings.h"
#include "recorder/RecorderChain.h"
#include "recorder/RecordingSession.h"
#include "support/AlsaFixture.h"
#include "support/RecordingViewLog.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kEnglish = 1033;
constexpr int32_t kSpanish = 3082;

TDateTime At(int minute, int second = 0) {
    return EncodeDateTime(2012, 12, 8, 15, minute, second);
}

std::unique_ptr<test::AlsaFixture> MakeFixture(const std::vector<test::AlsaFixturePcm>& pcms) {
    return pcms.empty() ? test::AlsaFixture::NoDevice() : std::make_unique<test::AlsaFixture>(pcms);
}

// One recorder as the main window builds it, over the given PCMs (none: no
// sound card at all), recording into `local`.
struct Rig {
    Rig(const std::vector<test::AlsaFixturePcm>& pcms, const std::string& local)
        : fx(MakeFixture(pcms)) {
        wave.SetBackend(std::make_unique<AlsaWaveInBackend>(
            pcms.empty() ? std::vector<AlsaPcmDevice>{} : fx->Devices()));
        ConfigureRecorderChain(wave, connector, mp3);
        settings.Formato = "4";
        settings.Local = local;
        settings.MBLivres = "0";
        settings.DiasRec = "30";
        settings.TempoRec = "10";
        settings.Copia = "N";
        settings.Crowley = "N";
        session = std::make_unique<RecordingSession>(settings, wave, mp3, view);
    }
    ~Rig() {
        session.reset();
        wave.Close();
    }
    // The start from the window; what it raised, "" when it started.
    // What the start raised for the caller's error display to show ("" for
    // a failure the session has told itself, as an incident).
    std::string Start() {
        try {
            session->Start();
        } catch (const EAbort&) {
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    void Capture(int ms) {
        const int64_t target = wave.RecordedBytes() + int64_t(ms) * 44100 * 4 / 1000;
        ASSERT_TRUE(test::RunUntil([&] { return wave.RecordedBytes() >= target; }));
    }

    std::unique_ptr<test::AlsaFixture> fx;  // first: outlives every PCM handle
    RecorderSettings settings;
    TMMCustomWaveIn wave{"WaveIn"};
    TMMConnector connector{"MMConnector1"};
    TMMMP3Encoder mp3{"MP3"};
    test::ViewLog view;
    std::unique_ptr<RecordingSession> session;
};

// What the operator was told: what the start raised for its caller to show,
// then the boxes shown, every alarm in order ("" when it ended) and the event log's lines
// without their date and time.
struct Told {
    std::vector<std::string> messages;
    std::vector<std::string> alarms;
    std::vector<std::string> log;
};

std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> texts;
    std::istringstream lines(fs::exists(path) ? test::ReadFileBytes(path) : std::string());
    for (std::string line; std::getline(lines, line);) {
        // "dd/MM/yyyy hh:nn:ss <text>"
        const size_t date = line.find(' ');
        const size_t time = date == std::string::npos ? date : line.find(' ', date + 1);
        texts.push_back(time == std::string::npos ? line : line.substr(time + 1));
    }
    return texts;
}

// A message on the one line of an alarm or the event log.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// The numbered strings of a language as its source says them, composed as
// the program composes them ("%s" replaced in order).
class SourceTexts {
public:
    explicit SourceTexts(const lcf::LanguageSource& source) : source_(source) {}
    std::string operator()(int id, std::initializer_list<std::string> values = {}) const {
        const auto it = source_.strings.find(id);
        if (it == source_.strings.end()) {
            ADD_FAILURE() << "no string " << id << " in language " << source_.lcid;
            return {};
        }
        return FillPlaceholders(Utf16ToUtf8(it->second), values);
    }

private:
    const lcf::LanguageSource& source_;
};

class RecorderFailureLanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = ZT_LANGUAGE_SOURCES "/";
        sources_ = new std::vector<lcf::LanguageSource>;
        for (const char* name : {"pt-BR.txt", "en-US.txt", "es-ES.txt"})
            sources_->push_back(lcf::ReadSourceFile(dir + name));
        languageDir_ = new test::TempDir;
        test::WriteFileBytes(LanguageFile(), lcf::BuildLanguageFile(*sources_, {}));
    }
    static void TearDownTestSuite() {
        delete languageDir_;
        languageDir_ = nullptr;
        delete sources_;
        sources_ = nullptr;
    }
    static std::string LanguageFile() { return languageDir_->file("ZeltaTresona.lcf"); }
    static const lcf::LanguageSource& Source(int32_t lcid) {
        for (const lcf::LanguageSource& source : *sources_)
            if (source.lcid == lcid) return source;
        throw std::runtime_error("no language " + std::to_string(lcid));
    }

    RecorderFailureLanguageTest() { previousClock_ = SetClock(&clock_); }
    ~RecorderFailureLanguageTest() override {
        UnloadLanguage();
        SetEventLogPath("");
        SetClock(previousClock_);
    }

    static inline test::TempDir* languageDir_ = nullptr;
    static inline std::vector<lcf::LanguageSource>* sources_ = nullptr;
    ManualClock clock_{At(30, 12)};
    Clock* previousClock_ = nullptr;
};

// The numbers of the texts the cases expect.
constexpr int kNoDevice = 28160;              // the component's own
constexpr int kCantRecordFormat = 28087;      // the component's own
constexpr int kNotRecordingRetrying = 29110;  // the alarm: reason
constexpr int kOpenFailed = 29150;            // the capture's open step: reason
constexpr int kRecordFailed = 29161;          // the capture failed while recording: reason
constexpr int kCreateFileFailed = 29171;      // the encoder: path, reason
constexpr int kInterruptedLog = 29188;        // the event log: reason
constexpr int kResumedLog = 29189;            // the event log: path, time lost
constexpr int kSegmentFinishedLog = 29215;    // the event log: final path, length

TEST_F(RecorderFailureLanguageTest, FailuresOnTheRecordingPathAreToldWhollyInTheLoadedLanguage) {
    // The system's own words, left as the system says them.
    const std::string noEntry = std::strerror(ENOENT), noDevice = std::strerror(ENODEV);
    struct Case {
        const char* name;
        std::vector<test::AlsaFixturePcm> pcms;
        bool folderExists;
        // Makes the failure happen (and, where it can, end); what the start
        // raised goes into `messages` (the boxes shown follow it).
        std::function<void(Rig&, const std::string& local, std::vector<std::string>& messages,
                           const test::ScriptedDialogs& dialogs)>
            run;
        // What the operator is told, from the language's texts `t`, the
        // recording folder being `local`.
        std::function<Told(const SourceTexts& t, const std::string& local)> expected;
    };
    const std::vector<Case> cases = {
        {"recording folder missing",
         {test::ClockPcm("zt_capture", 44100)},
         false,
         [this](Rig& rig, const std::string& local, std::vector<std::string>& messages,
                const test::ScriptedDialogs&) {
             messages.push_back(rig.Start());
             // The folder is back: the retry records a new segment.
             fs::create_directory(local);
             clock_.Set(At(31));
             rig.session->RetryCapture();
             ASSERT_TRUE(rig.session->IsRecording());
         },
         [&](const SourceTexts& t, const std::string& local) {
             const std::string why = t(kCreateFileFailed, {local + "/0812121530.mp3", noEntry});
             const std::string alarm = t(kNotRecordingRetrying, {why});
             return Told{
                 {"", alarm},
                 {alarm, ""},
                 {t(kInterruptedLog, {why}),
                  t(kResumedLog, {local + "/0812121531.mp3", "00:00:48"}),
                  t(kSegmentFinishedLog, {local + "/0812121531a0812121531.mp3", "00:00:00"})}};
         }},
        {"no sound card",
         {},
         true,
         [this](Rig& rig, const std::string&, std::vector<std::string>& messages,
                const test::ScriptedDialogs&) {
             messages.push_back(rig.Start());
             // Still none: the retry says nothing new.
             clock_.Set(At(31));
             rig.session->RetryCapture();
             ASSERT_FALSE(rig.session->IsRecording());
         },
         [&](const SourceTexts& t, const std::string&) {
             const std::string why = t(kNoDevice);
             const std::string alarm = t(kNotRecordingRetrying, {why});
             return Told{{"", alarm}, {alarm, ""}, {t(kInterruptedLog, {why})}};
         }},
        {"card refuses the recording format",
         {test::ClockPcm("zt_capture", 22050)},
         true,
         [](Rig& rig, const std::string&, std::vector<std::string>& messages,
            const test::ScriptedDialogs&) { messages.push_back(rig.Start()); },
         [&](const SourceTexts& t, const std::string&) {
             const std::string why = t(kOpenFailed, {t(kCantRecordFormat)});
             const std::string line = OneLine(why);
             const std::string alarm = t(kNotRecordingRetrying, {line});
             return Told{{"", alarm}, {alarm, ""}, {t(kInterruptedLog, {line})}};
         }},
        {"card pulled out while recording",
         {test::ClockPcm("zt_capture", 44100)},
         true,
         [this](Rig& rig, const std::string&, std::vector<std::string>& messages,
                const test::ScriptedDialogs& dialogs) {
             messages.push_back(rig.Start());
             rig.Capture(500);
             rig.fx->Unplug("zt_capture");
             ASSERT_TRUE(test::RunUntil([&] {
                 return rig.session->WaitingForCapture() && !rig.view.alarms.empty() &&
                        !dialogs.shown.empty() && rig.session->FinishedSegments() == 1;
             }));
             // Still out: the retry finds the card missing; back in, it records.
             clock_.Set(At(31));
             rig.session->RetryCapture();
             rig.fx->Replug("zt_capture");
             clock_.Set(At(32));
             rig.session->RetryCapture();
             ASSERT_TRUE(rig.session->IsRecording());
         },
         [&](const SourceTexts& t, const std::string& local) {
             // One box for the incident, though its reason changed.
             const std::string failed = OneLine(t(kRecordFailed, {noDevice}));
             const std::string missing = OneLine(t(kOpenFailed, {noDevice}));
             return Told{
                 {"", t(kNotRecordingRetrying, {failed})},
                 {t(kNotRecordingRetrying, {failed}), t(kNotRecordingRetrying, {missing}), ""},
                 {t(kInterruptedLog, {failed}),
                  t(kSegmentFinishedLog, {local + "/0812121530a0812121530.mp3", "00:00:00"}),
                  t(kInterruptedLog, {missing}),
                  t(kResumedLog, {local + "/0812121532.mp3", "00:01:48"}),
                  t(kSegmentFinishedLog, {local + "/0812121532a0812121532.mp3", "00:00:00"})}};
         }},
    };
    // Words of the built-in Portuguese frames: none may be left in a line of
    // another language.
    const std::vector<std::string> portuguese = {
        "Não ", "não ", "Gravação", "gravando", "tentativa", "placa de som", "arquivo"};

    for (const Case& c : cases) {
        for (const int32_t lcid : {kEnglish, kSpanish}) {
            SCOPED_TRACE(std::string(c.name) + ", language " + std::to_string(lcid));
            ASSERT_EQ(LoadLanguage(LanguageFile(), lcid, {}, nullptr), 1);
            test::TempDir dir;
            const std::string local = (dir.path() / "Audio").string();
            if (c.folderExists) fs::create_directory(local);
            SetEventLogPath(dir.file("events.log"));
            clock_.Set(At(30, 12));

            Told told;
            {
                test::ScriptedDialogs dialogs;
                Rig rig(c.pcms, local);
                c.run(rig, local, told.messages, dialogs);
                rig.session->Stop();
                rig.session->WaitForFileWork();
                told.alarms = rig.view.alarms;
                for (const test::ShownDialog& shown : dialogs.shown)
                    told.messages.push_back(shown.text);
            }
            told.log = LogTexts(dir.file("events.log"));
            SetEventLogPath("");
            UnloadLanguage();

            const Told expected = c.expected(SourceTexts(Source(lcid)), local);
            EXPECT_EQ(told.messages, expected.messages);
            EXPECT_EQ(told.alarms, expected.alarms);
            EXPECT_EQ(told.log, expected.log);
            for (const auto* lines : {&told.messages, &told.alarms, &told.log})
                for (const std::string& line : *lines)
                    for (const std::string& word : portuguese)
                        EXPECT_EQ(line.find(word), std::string::npos) << word << " in: " << line;
        }
    }
}

}  // namespace
}  // namespace zt
