// The main window's part of the process priority: the check box of the
// settings panel and the raise when the settings are applied.
#include <QCheckBox>
#include <QTimer>
#include <memory>

#include "app/MainWindow.h"
#include "platform/AudioThreadPriority.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/EventLog.h"
#include "platform/MainThreadQueue.h"
#include "platform/ResStrings.h"
#include "priority/OwnProcessPriority.h"
#include "priority/PriorityRaise.h"
#include "priority/RealtimeKit.h"
#include "priority/TFrmPrioridade.h"

namespace zt {

namespace {

// Hands each message of the raise to the current dialogs once the event
// loop runs again. The raise runs while the settings are applied, at
// start-up among them: a box opened there, before the window's timers have
// started, would hold up the automatic recording until someone clicks it,
// and a station restarting after a power cut has nobody at the screen.
class LaterDialogs final : public Dialogs {
public:
    explicit LaterDialogs(QObject* context) : context_(context) {}
    void Information(const std::string& text) override {
        Later([text] { CurrentDialogs().Information(text); });
    }
    void Warning(const std::string& text) override {
        Later([text] { CurrentDialogs().Warning(text); });
    }
    void Error(const std::string& text) override {
        Later([text] { CurrentDialogs().Error(text); });
    }
    // The raise asks nothing.
    bool Question(const std::string&) override { return false; }
    std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }

private:
    template <class F>
    void Later(F show) {
        QTimer::singleShot(0, context_, Guard(std::move(show)));
    }
    QObject* context_;
};

// The raise of one window's run, kept as a child of the window: every
// apply of the settings raises through the same one, so what it tells is
// told once per run. What it tells may be found on a capture thread; it
// reaches the main thread through the main-thread queue, is written to the
// event log there and shown through LaterDialogs.
class PriorityRaiseState final : public QObject {
public:
    PriorityRaiseState(QObject* window, PrioritySystem& system,
                       std::unique_ptr<RealtimeKit> realtimeKit,
                       std::function<std::string()> nothingRaisedText)
        : QObject(window),
          realtimeKit_(std::move(realtimeKit)),
          nothingRaisedText_(std::move(nothingRaisedText)),
          later_(window),
          raise_(std::make_shared<OwnPriorityRaise>(
              system, *realtimeKit_, [this](const PriorityRaiseReport& report) {
                  owner_.Post([this, report] { Tell(report); });
              })) {}

    // Also held by the capture threads' raiser, which the window removes
    // before its children go.
    const std::shared_ptr<OwnPriorityRaise>& Raise() const { return raise_; }

private:
    void Tell(const PriorityRaiseReport& report) {
        if (report.kind == PriorityRaiseReport::Kind::kRefused) {
            const std::string text = LoadResString(msg::PriorityChangeError);
            LogEvent(text);
            later_.Information(text);
            return;
        }
        QString text = QString::fromStdString(nothingRaisedText_());
        text.replace("%s", QString::fromStdString(report.reason));
        LogEvent(text.toStdString());
        later_.Warning(text.toStdString());
    }

    std::unique_ptr<RealtimeKit> realtimeKit_;
    std::function<std::string()> nothingRaisedText_;
    LaterDialogs later_;
    const std::shared_ptr<OwnPriorityRaise> raise_;
    // Last, so that it goes first: no call posted for this object runs
    // after it.
    MainThreadOwner owner_;
};

}  // namespace

void TFrmGravar::WirePriority() {
    AddMessageLabel("lblOpcaoValidaSomenteParaWindowsXp", kTextOpcaoValidaSomenteParaWindowsXp);
    AddMessageLabel("lblPrioridadeNaoElevada", kTextPrioridadeNaoElevada);
    connect(CBPrioridade, &QCheckBox::clicked, this, Guard([this] { CBPrioridadeClick(); }));
}

void TFrmGravar::CBPrioridadeClick() {
    // The choice takes effect when the settings are saved and applied; a
    // platform that cannot raise a priority refuses the tick at once.
    if (TFrmPrioridade::WindowsFamily() == "98") {
        CurrentDialogs().Information(MessageText("lblOpcaoValidaSomenteParaWindowsXp"));
        CBPrioridade->setChecked(false);
    }
}

void TFrmGravar::TickPriorityCheckBox() {
    CBPrioridade->setChecked(true);
}

void TFrmGravar::RaiseOwnProcessPriority() {
    // The process as far as this user may lower its nice value, and the
    // capture threads, now and at every later start of a recording, on
    // real-time scheduling; what the limits refuse is asked of RealtimeKit.
    // A refusal, or a raise that got nothing at all, is told once per run,
    // never stopping the apply.
    PriorityRaiseState* state = nullptr;
    for (QObject* child : children())
        if ((state = dynamic_cast<PriorityRaiseState*>(child))) break;
    if (!state) {
        PrioritySystem& system =
            services_.prioritySystem ? *services_.prioritySystem : RealPrioritySystem();
        std::unique_ptr<RealtimeKit> realtimeKit;
        if (!services_.realtimeKitBus.empty())
            realtimeKit = std::make_unique<DBusRealtimeKit>(services_.realtimeKitBus);
        else if (services_.prioritySystem)
            realtimeKit = std::make_unique<UnaskedRealtimeKit>("not asked");
        else
            realtimeKit = std::make_unique<DBusRealtimeKit>();
        state = new PriorityRaiseState(this, system, std::move(realtimeKit),
                                       [this] { return MessageText("lblPrioridadeNaoElevada"); });
    }
    state->Raise()->RaiseProcess();
    SetAudioThreadRaiser([raise = state->Raise()](pid_t tid) { return raise->RaiseThread(tid); });
    raisesAudioThreads_ = true;
}

}  // namespace zt
