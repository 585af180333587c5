// The sound card in the main window: the card list, the mixer device that
// follows the card being recorded, and the settings' card steps.

#include <QComboBox>

#include "app/MainWindow.h"
#include "app/MixerStep.h"
#include "mixer/SoundSettings.h"
#include "mixer/ui/DeviceComboBox.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/ResStrings.h"
#include "settings/SoundCardIdentity.h"

namespace zt {

void TFrmGravar::FillCardList() {
    CBPlacas->clear();
    for (int32_t i = 0; i < waveIn_.NumDevs(); ++i) {
        waveIn_.SetDeviceID(i);
        CBPlacas->addItem(QString::fromStdString(waveIn_.GetProductName()));
    }
    const auto* alsa = dynamic_cast<const AlsaWaveInBackend*>(waveIn_.Backend());
    cardDevices_ = alsa ? alsa->Devices() : std::vector<AlsaPcmDevice>();
}

std::vector<std::string> TFrmGravar::SoundCardIdentities() const {
    std::vector<std::string> identities;
    if (cardDevices_.size() != size_t(CBPlacas->count())) return identities;
    for (const AlsaPcmDevice& device : cardDevices_)
        identities.push_back(SoundCardIdentityText(device.Identity(), device.displayName));
    return identities;
}

int TFrmGravar::RecordedCardIndex() const {
    return std::max(0, waveIn_.GetDeviceID());
}

void TFrmGravar::CBPlacasActivated() {
    // The knobs and the input list act on the card they show: while one
    // card is recorded they may not show another, or they would drive it
    // for as long as the recording runs.
    if (IsRecording() && CBPlacas->currentIndex() != RecordedCardIndex()) {
        CBPlacas->setCurrentIndex(RecordedCardIndex());
        CurrentDialogs().Information(MessageText("lblNecessarioPararGravacaoEfetuarAlteracoes"));
        return;
    }
    CBPlacasChange();
}

void TFrmGravar::CBPlacasChange() {
    // A card of that name drives its own inputs; its mixer is left alone.
    if (CBPlacas->currentText() == "OmniaAX") return;
    // The mixer of a card is the one of the same number: two identical USB
    // interfaces carry the same name, and a match by name always found the
    // first.
    ComboPlaca->setCurrentIndex(
        CBPlacas->currentIndex() < ComboPlaca->count() ? CBPlacas->currentIndex() : -1);
    ComboPlacaChange();
}

void TFrmGravar::CaptureDevicesRescanned() {
    const auto* alsa = dynamic_cast<const AlsaWaveInBackend*>(waveIn_.Backend());
    if (!alsa || !CBPlacas || alsa->Devices() == cardDevices_) return;
    LogEvent(FormatResString(msg::SoundCardsChanged, {std::to_string(alsa->Devices().size())}));
    // The mixer devices are those of the new list, from the first to the
    // last: every line lets go of the old ones first.
    DetachMixerLines();
    if (auto* mixers = dynamic_cast<AlsaMixerBackend*>(mixerBackend_.get()))
        mixers->SetDevices(MixerDevicesOf(waveIn_));
    FillCardList();
    // The saved card wherever it now is. A saved card that is not among
    // them is waited for: another card recorded in its place, unattended,
    // would be the wrong input with nobody told (the recorder's alarm says
    // it is not recording meanwhile). Without a saved identity: the saved
    // position, or the first device.
    int card = HasProductInfoApi() ? 0 : FindSoundCard(SoundCardIdentities(), settings_.PlacaId);
    if (card < 0 && !settings_.PlacaId.empty()) {
        LogEvent(FormatResString(msg::SavedSoundCardAwaited,
                                 {SoundCardIdentityName(settings_.PlacaId)}));
        waveIn_.SetDeviceID(kNoDeviceId);
        CBPlacas->setCurrentIndex(-1);
        ComboPlaca->SetEnabled(true);
        ComboPlaca->setCurrentIndex(-1);
        MixerStep("card", [this] { ComboPlacaChange(); });
        return;
    }
    if (card < 0) {
        const std::optional<int32_t> placa = TryStrToInt(settings_.Placa);
        card = placa && *placa >= 0 && *placa < CBPlacas->count() ? *placa : 0;
    }
    waveIn_.SetDeviceID(card);
    // A device number that stays the same may now stand for another card:
    // the mixer reads its device again.
    MixerStep("card", [this] { PlacaDevice->SetDeviceId(kNoDeviceId); });
    CBPlacas->setCurrentIndex(card < CBPlacas->count() ? card : -1);
    ComboPlaca->SetEnabled(true);  // lists the new devices
    ComboPlaca->setCurrentIndex(card < ComboPlaca->count() ? card : -1);
    MixerStep("card", [this] { ComboPlacaChange(); });
    if (settings_.Controle != "-1") {
        if (const std::optional<int32_t> controle = TryStrToInt(settings_.Controle)) {
            SelectRecordingInput(*controle);
            TickRecordingInputCheckBox();
        }
    }
}

void TFrmGravar::DetachMixerLines() {
    PlacaDevice->SetActive(false);
    for (TMMAudioLine* line :
         {AudioGravacao.get(), AudioLineInRec.get(), AudioLineIn.get(), AudioCaptureGain.get()})
        line->SetMixer(nullptr);
}

void TFrmGravar::FollowRecordedCard() {
    if (CBPlacas->count() == 0 || CBPlacas->currentIndex() == RecordedCardIndex()) return;
    CBPlacas->setCurrentIndex(RecordedCardIndex());
    MixerStep("card", [this] { CBPlacasChange(); });
}

void TFrmGravar::ComboPlacaChange() {
    DetachMixerLines();
    // An empty card list selects no mixer at all, which is not an error.
    const int index = ComboPlaca->currentIndex();
    PlacaDevice->SetDeviceId(index >= 0 ? index : kNoDeviceId);
    PlacaDeviceChange();
}

void TFrmGravar::PlacaDeviceChange() {
    for (TMMAudioLine* line :
         {AudioGravacao.get(), AudioLineInRec.get(), AudioLineIn.get(), AudioCaptureGain.get()})
        line->SetMixer(PlacaDevice.get());
    // Without change notifications the controls still work; the input list
    // is filled either way. With no mixer at all there is nothing to open
    // and nothing to report.
    if (PlacaDevice->IsValidDevice()) MixerStep("open", [this] { PlacaDevice->SetActive(true); });
    FillInputList();
}

void TFrmGravar::BDefinirControlesClick() {
    // A button that does nothing says nothing: without any sound settings
    // program the operator is told which ones were looked for, so that one
    // of them can be installed.
    const SoundSettingsOpening opening = OpenSoundSettings();
    if (opening.found) return;
    QString text = QString::fromStdString(MessageText("lblNenhumProgramaConfiguracaoSom"));
    text.replace("%s", opening.lookedFor.join(", "));
    CurrentDialogs().Information(text.toStdString());
}

int TFrmGravar::SoundCardCount() const {
    return CBPlacas->count();
}

void TFrmGravar::SelectSoundCard(int placa) {
    // The mixer stays on the card being recorded (saving while recording
    // does not move the capture).
    if (IsRecording()) placa = RecordedCardIndex();
    CBPlacas->setCurrentIndex(placa >= 0 && placa < CBPlacas->count() ? placa : -1);
    MixerStep("card", [this] { CBPlacasChange(); });
}

void TFrmGravar::ChooseDevices(int captureDevice, int mixerDevice) {
    waveIn_.SetDeviceID(captureDevice);
    MixerStep("card", [&] { PlacaDevice->SetDeviceId(mixerDevice); });
}

}  // namespace zt
