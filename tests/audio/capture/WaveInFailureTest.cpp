// Wave-in component: every failed platform step is reported with its step
// name and the back end's text, OnError fires once, and the component is
// left closed with its chain. The real ALSA back end runs underneath; a
// thin wrapper makes chosen operations fail or swallows a notification.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "audio/capture/WaveIn.h"
#include "audio/capture/WaveInTestSupport.h"
#include "audio/capture/alsa/AlsaWaveInBackend.h"
#include "platform/ResStrings.h"
#include "support/AlsaFixture.h"
#include "support/ScriptedDialogs.h"

namespace zt::test {
namespace {

// Forwards to the ALSA back end; an operation named in `failures` fails
// with the given code (once, when `once` is set) without reaching ALSA.
class FaultyBackend : public WaveInBackend {
public:
    // Builds a real ALSA back end over the fixture's device list; every call reaches it unless a
    // fault is configured for that operation.
    explicit FaultyBackend(std::vector<AlsaPcmDevice> devices) : alsa_(std::move(devices)) {}

    // Keys are the operation names passed to Fault below; the value is the code returned instead
    // of calling ALSA.
    std::map<std::string, WaveInResult> failures;
    // When set, a fault is removed after its first hit, so later calls of the same operation reach
    // ALSA.
    bool once = false;
    // Dropping the Opened or Closed message means the component never hears that the device opened
    // or closed.
    bool swallowOpened = false;
    bool swallowClosed = false;

    // Device queries and error texts are never faulted, so the component's messages carry ALSA's
    // own text for each injected code.
    int NumDevs() override { return alsa_.NumDevs(); }
    WaveInResult GetDevCaps(int id, WaveInCaps& caps) override {
        return alsa_.GetDevCaps(id, caps);
    }
    bool ErrorText(WaveInResult code, std::string& text) override {
        return alsa_.ErrorText(code, text);
    }
    WaveInResult Open(WaveInHandle* handle, int id, const WAVEFORMATEX& format, WaveInNotify notify,
                      bool queryOnly) override {
        // Format probes bypass both the faults and the message filter; only the real open can fail
        // or lose notifications.
        if (queryOnly) return alsa_.Open(handle, id, format, notify, true);
        if (WaveInResult r = Fault("Open")) return r;
        // The back end calls this wrapper for every message; it passes each one on unless that
        // kind is being swallowed.
        WaveInNotify filtered = [this, notify](WaveInMessage m, WAVEHDR* h) {
            if (m == WaveInMessage::Opened && swallowOpened) return;
            if (m == WaveInMessage::Closed && swallowClosed) return;
            notify(m, h);
        };
        return alsa_.Open(handle, id, format, filtered, false);
    }
    WaveInResult Close(WaveInHandle h) override {
        if (WaveInResult r = Fault("Close")) return r;
        return alsa_.Close(h);
    }
    WaveInResult PrepareHeader(WaveInHandle h, WAVEHDR* b) override {
        if (WaveInResult r = Fault("PrepareHeader")) return r;
        return alsa_.PrepareHeader(h, b);
    }
    WaveInResult UnprepareHeader(WaveInHandle h, WAVEHDR* b) override {
        if (WaveInResult r = Fault("UnprepareHeader")) return r;
        return alsa_.UnprepareHeader(h, b);
    }
    WaveInResult AddBuffer(WaveInHandle h, WAVEHDR* b) override {
        if (WaveInResult r = Fault("AddBuffer")) return r;
        return alsa_.AddBuffer(h, b);
    }
    WaveInResult Start(WaveInHandle h) override {
        if (WaveInResult r = Fault("Start")) return r;
        return alsa_.Start(h);
    }
    WaveInResult Stop(WaveInHandle h) override {
        if (WaveInResult r = Fault("Stop")) return r;
        return alsa_.Stop(h);
    }
    WaveInResult Reset(WaveInHandle h) override {
        if (WaveInResult r = Fault("Reset")) return r;
        return alsa_.Reset(h);
    }
    WaveInResult GetPosition(WaveInHandle h, WaveInPosition& p) override {
        if (WaveInResult r = Fault("GetPosition")) return r;
        return alsa_.GetPosition(h, p);
    }

private:
    // The callers test the result with if, so kWaveInOk must convert to false and any injected
    // code to true.
    WaveInResult Fault(const std::string& op) {
        auto it = failures.find(op);
        if (it == failures.end()) return kWaveInOk;
        const WaveInResult r = it->second;
        if (once) failures.erase(it);
        return r;
    }
    AlsaWaveInBackend alsa_;
};

class WaveInFailure : public ::testing::Test {
protected:
    // The raw backend_ pointer is taken before ownership moves into wave_, so tests can change
    // faults later; it stays valid only while wave_ lives.
    WaveInFailure() : fx_(FrameCounterSignal(44100 * 3)) {
        auto backend = std::make_unique<FaultyBackend>(fx_.Devices());
        backend_ = backend.get();
        wave_ = std::make_unique<TMMCustomWaveIn>("WaveIn");
        wave_->SetBackend(std::move(backend));
        UseRecorderFormat(*wave_);
        wave_->SetOutput(&sink_);
        wave_->OnError = [this](TMMDSPComponent*) { ++errors_; };
        wave_->OnStop = [this](TMMDSPComponent*) { ++stops_; };
    }
    // Releases the component, and with it the back end backend_ points to, before any member is
    // destroyed.
    ~WaveInFailure() override { wave_.reset(); }

    // Runs op, which must throw EMMWaveInError; returns its text.
    static std::string ErrorOf(const std::function<void()>& op) {
        try {
            op();
        } catch (const EMMWaveInError& e) {
            return e.what();
        }
        return "(no error)";
    }

    // Closed means state, handle, started flag and the downstream sink are all reset together.
    void ExpectClosed() {
        EXPECT_EQ(wave_->DeviceState(), TMMCustomWaveIn::wisClosed);
        EXPECT_EQ(wave_->Handle(), 0u);
        EXPECT_FALSE(wave_->IsStarted());
        EXPECT_FALSE(sink_.IsOpened());
    }

    AlsaFixture fx_;
    RecordingSink sink_;
    FaultyBackend* backend_ = nullptr;
    std::unique_ptr<TMMCustomWaveIn> wave_;
    int errors_ = 0;
    int stops_ = 0;
};

// Each case makes one step of Start fail and expects a message of the form "<step text>:\n<back
// end text>", one OnError and a closed component. The same component must then start cleanly, so a
// failure leaves nothing behind.
TEST_F(WaveInFailure, EachFailedStepOfStartNamesTheStepAndLeavesItClosed) {
    struct Case {
        const char* op;
        WaveInResult code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Open", kWaveInInvalidParam,
         "Não foi possível abrir a placa de som:\nUm parâmetro inválido foi passado."},
        {"PrepareHeader", kWaveInNoMemory,
         "Não foi possível preparar os buffers de captura:\nMemória insuficiente para o "
         "dispositivo de captura."},
        {"AddBuffer", kWaveInUnprepared,
         "Não foi possível entregar um buffer à placa de som:\nO buffer não foi preparado."},
        {"Start", kWaveInInvalidHandle,
         "Não foi possível iniciar a captura:\nO identificador do dispositivo é inválido."},
        // A code the back end has no text for.
        {"Start", 0x7777, "Não foi possível iniciar a captura:\n" + LoadResString(28086)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // Reset per case because each case expects exactly one error.
        errors_ = 0;
        // once is false here, so the fault hits every call of that operation until the list is
        // cleared.
        backend_->failures = {{c.op, c.code}};
        EXPECT_EQ(ErrorOf([&] { wave_->Start(); }), c.message);
        EXPECT_EQ(errors_, 1);
        ExpectClosed();
        // Once the fault is gone the same component records again.
        backend_->failures.clear();
        wave_->Start();
        EXPECT_TRUE(wave_->IsStarted());
        wave_->Close();
        ExpectClosed();
    }
}

// With Opened never delivered, Open fails with the open-step message and the generic "Unable to
// open device" text.
TEST_F(WaveInFailure, MissingOpenedNotification) {
    backend_->swallowOpened = true;
    EXPECT_EQ(ErrorOf([&] { wave_->Open(); }),
              "Não foi possível abrir a placa de som:\nUnable to open device");
    EXPECT_EQ(errors_, 1);
    ExpectClosed();
}

// A Closed message that never arrives counts as an error through OnError, yet Close neither throws
// nor leaves the component open.
TEST_F(WaveInFailure, MissingClosedNotificationIsReportedButNotRaised) {
    backend_->swallowClosed = true;
    wave_->Open();
    wave_->Close();  // does not throw
    EXPECT_EQ(errors_, 1);
    ExpectClosed();
}

// Waiting for two buffers at the sink makes sure the capture runs before Stop fails. The fault
// fires once, so later stops reach ALSA. The failed Stop still fires OnStop once and closes the
// whole chain.
TEST_F(WaveInFailure, FailedStopClosesTheCapture) {
    wave_->Start();
    ASSERT_TRUE(RunUntil([&] { return sink_.BufferCount() >= 2; }));
    backend_->once = true;
    backend_->failures = {{"Stop", kWaveInInvalidHandle}};
    EXPECT_EQ(ErrorOf([&] { wave_->Stop(); }),
              "Não foi possível parar a captura:\nO identificador do dispositivo é inválido.");
    EXPECT_EQ(errors_, 1);
    EXPECT_EQ(stops_, 1);
    ExpectClosed();
}

// GetPosition fails while the capture runs on its own, with no caller to throw to. The error
// therefore goes to a dialog, and the test waits for the component to close itself.
TEST_F(WaveInFailure, FailedRequeueEndsTheRecordingAndIsShown) {
    ScriptedDialogs dialogs;
    wave_->Start();
    ASSERT_TRUE(RunUntil([&] { return sink_.BufferCount() >= 2; }));
    backend_->once = true;
    backend_->failures = {{"GetPosition", kWaveInInvalidHandle}};
    // No exception marks the end here; the closed state is the only sign, so the test polls for
    // it.
    ASSERT_TRUE(RunUntil([&] { return wave_->DeviceState() == TMMCustomWaveIn::wisClosed; }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(
        dialogs.shown[0].text,
        "Não foi possível ler a posição da captura:\nO identificador do dispositivo é inválido.");
    EXPECT_EQ(errors_, 1);
    EXPECT_EQ(stops_, 1);
    ExpectClosed();
}

}  // namespace
}  // namespace zt::test
