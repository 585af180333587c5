// The recording input in the main window: the input list of the card's
// recording selector, the choice of an input, and the settings' input steps.
//
// Each item of the selector is its own entry, by its own name ("Front Mic"
// and "Rear Mic" both, where a list by kind of input showed one "Mic"). The
// chosen input's monitor path is the playback element of the same name and
// nothing else: an output ("Line Out", "Headphone") is never taken for it.
// The recording knob drives the input's own capture level, or the card's
// capture gain stage when the input has none (the common onboard layout:
// one "Capture" gain behind an "Input Source" selector). A capture switched
// off on the card is shown and reported once: it records silence.

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "app/MainWindow.h"
#include "app/MixerStep.h"
#include "mixer/ui/MixerCheckBox.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/ResStrings.h"

namespace zt {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The sources of the destination of component type `destinationType`, in
// the mixer's order.
std::vector<MixerLineRecord> SourcesOf(TMMMixerDevice& mixer, TMMComponentType destinationType) {
    std::vector<MixerLineRecord> sources;
    if (!mixer.IsValidDevice()) return sources;
    MixerLineRecord destination;
    if (!mixer.LineInfoByType(ComponentTypeValue(destinationType), destination)) return sources;
    for (uint32_t s = 0; s < destination.connections; ++s) {
        MixerLineRecord source;
        if (mixer.LineInfoBySource(destination.destination, s, source))
            sources.push_back(std::move(source));
    }
    return sources;
}

// The position of a line's kind among the kinds of input, by which the
// input list has always been ordered (so a saved Controle keeps naming the
// same input on a card whose inputs are each of another kind).
int KindOrder(TMMMixerDevice& mixer, TMMLineId line) {
    MixerLineRecord record;
    if (!mixer.LineInfoById(line, record)) return kComponentTypeCount;
    for (int t = 0; t < kComponentTypeCount; ++t)
        if (ComponentTypeValue(TMMComponentType(t)) == record.componentType) return t;
    return kComponentTypeCount;
}

}  // namespace

void TFrmGravar::FillInputList() {
    CBControle->clear();
    inputs_.clear();
    if (MixerLineInRec->IsValidControl() && MixerLineInRec->ItemCount() > 0) {
        for (uint32_t i = 0; i < MixerLineInRec->ItemCount(); ++i) {
            const TMMItemInfo item = MixerLineInRec->ItemInfo(TMMItemIndex(i));
            inputs_.push_back({TMMLineId(item.Param1), item.Name});
        }
    } else {
        // No selector: the card's recording sources, each under its name;
        // ALSA's own routing decides what is recorded.
        for (const MixerLineRecord& source : SourcesOf(*PlacaDevice, TMMComponentType::ctDstWaveIn))
            inputs_.push_back({source.lineId, source.name});
    }
    std::stable_sort(inputs_.begin(), inputs_.end(),
                     [this](const RecordingInput& a, const RecordingInput& b) {
                         return KindOrder(*PlacaDevice, a.line) < KindOrder(*PlacaDevice, b.line);
                     });
    for (const RecordingInput& input : inputs_)
        CBControle->addItem(QString::fromStdString(input.name));
    // The list shows the input the card records now; nothing is chosen, so
    // nothing is written to the card.
    const int selected = SelectedInputOnCard();
    CBControle->setCurrentIndex(selected);
    BindRecordingInput(selected);
}

int TFrmGravar::SelectedInputOnCard() {
    if (!MixerLineInRec->IsValidControl()) return -1;
    int found = -1;
    for (uint32_t i = 0; i < MixerLineInRec->ItemCount(); ++i) {
        if (!MixerLineInRec->GetBooleanItem(TMMChannel::chBoth, TMMItemIndex(i))) continue;
        // More than one item on (a mixing selector): no single input.
        if (found >= 0) return -1;
        const TMMLineId line = TMMLineId(MixerLineInRec->ItemInfo(TMMItemIndex(i)).Param1);
        for (size_t k = 0; k < inputs_.size(); ++k)
            if (inputs_[k].line == line) found = int(k);
    }
    return found;
}

TMMLineId TFrmGravar::MonitorLineNamed(const std::string& name) {
    if (name.empty()) return kBadLineId;
    for (const MixerLineRecord& source : SourcesOf(*PlacaDevice, TMMComponentType::ctDstSpeakers))
        if (SameName(source.name, name)) return source.lineId;
    return kBadLineId;
}

TMMLineId TFrmGravar::CaptureGainLine() {
    for (const MixerLineRecord& source : SourcesOf(*PlacaDevice, TMMComponentType::ctDstWaveIn))
        if (SameName(source.name, "Capture")) return source.lineId;
    return kBadLineId;
}

void TFrmGravar::BindRecordingInput(int index) {
    const bool chosen = index >= 0 && size_t(index) < inputs_.size();
    const RecordingInput input = chosen ? inputs_[size_t(index)] : RecordingInput{};
    AudioLineInRec->SetLineId(input.line);
    AudioLineIn->SetLineId(MonitorLineNamed(input.name));
    AudioCaptureGain->SetLineId(CaptureGainLine());
    // The input's own level, else the gain stage every input goes through.
    ControleVolumeRec->SetAudioLine(AudioLineInRec.get());
    if (!ControleVolumeRec->IsValidControl() && AudioCaptureGain->LineId() != kBadLineId)
        ControleVolumeRec->SetAudioLine(AudioCaptureGain.get());
    CheckCaptureSwitch();
}

void TFrmGravar::CBControleSelect() {
    const int index = CBControle->currentIndex();
    if (index < 0 || size_t(index) >= inputs_.size()) return;
    BindRecordingInput(index);
    CBLineInRec->SetChecked(true);
}

void TFrmGravar::CheckCaptureSwitch() {
    // A mute of the capture side is the capture switch turned off.
    auto off = [](TMMMixerControl& mute) {
        bool muted = false;
        MixerStep("capture switch",
                  [&] { muted = mute.IsValidControl() && mute.GetBooleanValue(); });
        return muted;
    };
    const bool inputOff = off(*MixerCaptureSwitch);
    const bool gainOff = off(*MixerCaptureGainSwitch);
    if (!inputOff && !gainOff) {
        LCapturaDesligada->hide();
        captureOffReported_.clear();
        return;
    }
    const int index = CBControle->currentIndex();
    std::string input =
        index >= 0 && size_t(index) < inputs_.size() ? inputs_[size_t(index)].name : std::string();
    // The input recorded, which either switch silences; none chosen: the
    // gain stage every input goes through.
    if (input.empty()) input = AudioCaptureGain->LineInfo().Name();
    const std::string card = CBPlacas->currentText().toStdString();
    const std::string text = FillPlaceholders(MessageText("lblCapturaDesligada"), {card, input});
    LCapturaDesligada->setToolTip(QString::fromStdString(text));
    LCapturaDesligada->show();
    // One incident, one report: the same card and input stay reported until
    // the capture is switched on again.
    const std::string incident = card + "\n" + input;
    if (incident == captureOffReported_) return;
    captureOffReported_ = incident;
    LogEvent(text);
    // After the event loop runs again: this runs while the settings are
    // applied at start-up too, and a box there would hold up the automatic
    // recording.
    QTimer::singleShot(0, this, Guard([text] { CurrentDialogs().Warning(text); }));
}

void TFrmGravar::SelectRecordingInput(int controle) {
    // A saved input beyond the list (the card offers fewer inputs now)
    // selects nothing and leaves the card's inputs as they are.
    if (controle < 0 || controle >= CBControle->count()) return;
    CBControle->setCurrentIndex(controle);
    MixerStep("input", [this] { CBControleSelect(); });
}

void TFrmGravar::TickRecordingInputCheckBox() {
    // Only an input in the list is selected on the card.
    if (CBControle->currentIndex() < 0) return;
    MixerStep("input", [this] { CBLineInRec->SetChecked(true); });
}

}  // namespace zt
