// The recording input in the main window: the input list of the card's
// recording selector, the choice of an input, and the settings' input steps.

#include <QComboBox>

#include "app/MainWindow.h"
#include "app/MixerStep.h"
#include "mixer/ui/MixerCheckBox.h"

namespace zt {

void TFrmGravar::FillInputList() {
    CBControle->clear();
    lineTypes_.clear();
    for (int t = 0; t < kComponentTypeCount; ++t) {
        AudioLineInRec->SetComponentType(TMMComponentType(t));
        if (AudioLineInRec->LineId() == -1) continue;
        // The selector's name for the input; a card without a selector item
        // for it lists the line under its own name.
        const QString caption = CBLineInRec->isEnabled()
                                    ? CBLineInRec->text()
                                    : QString::fromStdString(AudioLineInRec->LineInfo().Name());
        CBControle->addItem(caption);
        lineTypes_.push_back(TMMComponentType(t));
    }
    // A list box selects its first item by itself; the list has no
    // selection until an input is chosen or the settings are applied.
    CBControle->setCurrentIndex(-1);
}

void TFrmGravar::CBControleSelect() {
    const int index = CBControle->currentIndex();
    if (index < 0 || size_t(index) >= lineTypes_.size()) return;
    const TMMComponentType type = lineTypes_[size_t(index)];
    AudioLineIn->SetComponentType(type);
    AudioLineInRec->SetComponentType(type);
    CBLineInRec->SetChecked(true);
}

void TFrmGravar::SelectRecordingInput(int controle) {
    // A saved input beyond the list (the card offers fewer inputs now)
    // selects nothing and leaves the card's inputs as they are.
    CBControle->setCurrentIndex(controle >= 0 && controle < CBControle->count() ? controle : -1);
    MixerStep("input", [this] { CBControleSelect(); });
}

void TFrmGravar::TickRecordingInputCheckBox() {
    MixerStep("input", [this] { CBLineInRec->SetChecked(true); });
}

}  // namespace zt
