// The sound card in the main window: the card list, the mixer device that
// follows the card being recorded, and the settings' card steps.

#include <QComboBox>

#include "app/MainWindow.h"
#include "app/MixerStep.h"
#include "mixer/SoundSettings.h"
#include "mixer/ui/DeviceComboBox.h"

namespace zt {

void TFrmGravar::FillCardList() {
    CBPlacas->clear();
    for (int32_t i = 0; i < waveIn_.NumDevs(); ++i) {
        waveIn_.SetDeviceID(i);
        CBPlacas->addItem(QString::fromStdString(waveIn_.GetProductName()));
    }
}

void TFrmGravar::CBPlacasChange() {
    // A card of that name drives its own inputs; its mixer is left alone.
    if (CBPlacas->currentText() == "OmniaAX") return;
    ComboPlaca->setCurrentIndex(ComboPlaca->findText(CBPlacas->currentText(), Qt::MatchExactly));
    ComboPlacaChange();
}

void TFrmGravar::ComboPlacaChange() {
    PlacaDevice->SetActive(false);
    AudioGravacao->SetMixer(nullptr);
    AudioLineInRec->SetMixer(nullptr);
    AudioLineIn->SetMixer(nullptr);
    PlacaDevice->SetDeviceId(ComboPlaca->currentIndex());
    PlacaDeviceChange();
}

void TFrmGravar::PlacaDeviceChange() {
    AudioGravacao->SetMixer(PlacaDevice.get());
    AudioLineInRec->SetMixer(PlacaDevice.get());
    AudioLineIn->SetMixer(PlacaDevice.get());
    // Without change notifications the controls still work; the input list
    // is filled either way. With no mixer at all there is nothing to open
    // and nothing to report.
    if (PlacaDevice->IsValidDevice()) MixerStep("open", [this] { PlacaDevice->SetActive(true); });
    FillInputList();
}

void TFrmGravar::BDefinirControlesClick() {
    OpenSoundSettings();
}

int TFrmGravar::SoundCardCount() const {
    return CBPlacas->count();
}

void TFrmGravar::SelectSoundCard(int placa) {
    CBPlacas->setCurrentIndex(placa >= 0 && placa < CBPlacas->count() ? placa : -1);
    MixerStep("card", [this] { CBPlacasChange(); });
}

void TFrmGravar::ChooseDevices(int captureDevice, int mixerDevice) {
    waveIn_.SetDeviceID(captureDevice);
    MixerStep("card", [&] { PlacaDevice->SetDeviceId(mixerDevice); });
}

}  // namespace zt
