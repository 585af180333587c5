// The sound card and its mixer in the main window, built: the card list and
// the mixer device that follows it, the mixer lines with their controls,
// the recording-input list, the two knobs, the monitor switch and the
// capture-off warning. What they do is in MainWindowCards.cpp (the card)
// and MainWindowInputs.cpp (the input).
//
// The mixer never holds up recording: a mixer that cannot be opened or a
// card whose mixer has no such line leaves the controls disabled, and the
// error goes to the event log; the capture device is chosen apart from it.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/MixerStep.h"
#include "audio/capture/alsa/AlsaWaveInBackend.h"
#include "mixer/SoundSettings.h"
#include "mixer/alsa/AlsaMixerBackend.h"
#include "mixer/ui/DeviceComboBox.h"
#include "mixer/ui/MixerCheckBox.h"
#include "mixer/ui/MixerWheel.h"
#include "mixer/ui/WheelArt.h"
#include "platform/ErrorDisplay.h"
#include "platform/EventLog.h"
#include "platform/ui/Named.h"

namespace zt {

std::vector<AlsaMixerDevice> MixerDevicesOf(TMMWaveIn& waveIn) {
    std::vector<AlsaMixerDevice> devices;
    if (const auto* alsa = dynamic_cast<const AlsaWaveInBackend*>(waveIn.Backend()))
        for (const AlsaPcmDevice& d : alsa->Devices())
            devices.push_back({d.pcmName, d.displayName});
    return devices;
}

void TFrmGravar::BuildMixer(QWidget* panel, QGridLayout* grid) {
    mixerBackend_ = std::make_unique<AlsaMixerBackend>(MixerDevicesOf(waveIn_));
    PlacaDevice = std::make_unique<TMMMixerDevice>(*mixerBackend_);
    PlacaDevice->setObjectName("PlacaDevice");
    PlacaDevice->SetActive(PlacaDevice->IsValidDevice());
    PlacaDevice->OnChange = [this](TMMCustomAudioDevice*) { PlacaDeviceChange(); };

    AudioGravacao = std::make_unique<TMMAudioLine>();
    AudioGravacao->setObjectName("AudioGravacao");
    AudioGravacao->SetMixer(PlacaDevice.get());
    AudioGravacao->SetComponentType(TMMComponentType::ctDstWaveIn);
    AudioLineInRec = std::make_unique<TMMAudioLine>();
    AudioLineInRec->setObjectName("AudioLineInRec");
    AudioLineInRec->SetMixer(PlacaDevice.get());
    // Found by id (FillInputList): the selector's item, or a source of the
    // recording destination, already known to feed it. (Under a destination
    // line a look-up by id compares the destination's index with its line
    // id, which on ALSA's model never match.)
    AudioLineInRec->SetLineId(kBadLineId);
    // The monitor path is found by the chosen input's name (FillInputList);
    // none until an input is known.
    AudioLineIn = std::make_unique<TMMAudioLine>();
    AudioLineIn->setObjectName("AudioLineIn");
    AudioLineIn->SetMixer(PlacaDevice.get());
    AudioLineIn->SetLineId(kBadLineId);
    AudioCaptureGain = std::make_unique<TMMAudioLine>();
    AudioCaptureGain->setObjectName("AudioCaptureGain");
    AudioCaptureGain->SetMixer(PlacaDevice.get());
    AudioCaptureGain->SetLineId(kBadLineId);

    MixerLineInRec = std::make_unique<TMMMixerControl>();
    MixerLineInRec->setObjectName("MixerLineInRec");
    MixerLineInRec->SetAudioLine(AudioGravacao.get());
    MixerLineInRec->SetControlType(TMMControlType::ctMux);
    ControleVolumeRec = std::make_unique<TMMVolumeControl>();
    ControleVolumeRec->setObjectName("ControleVolumeRec");
    ControleVolumeRec->SetAudioLine(AudioLineInRec.get());
    MixerLineIn = std::make_unique<TMMMixerControl>();
    MixerLineIn->setObjectName("MixerLineIn");
    MixerLineIn->SetAudioLine(AudioLineIn.get());
    MixerLineIn->SetControlType(TMMControlType::ctMute);
    ControlVolume = std::make_unique<TMMVolumeControl>();
    ControlVolume->setObjectName("ControlVolume");
    ControlVolume->SetAudioLine(AudioLineIn.get());
    // The capture switches (a mute of the capture side is the switch off),
    // watched so that one turned off by another program is seen too.
    MixerCaptureSwitch = std::make_unique<TMMMixerControl>();
    MixerCaptureSwitch->setObjectName("MixerCaptureSwitch");
    MixerCaptureSwitch->SetAudioLine(AudioLineInRec.get());
    MixerCaptureSwitch->SetControlType(TMMControlType::ctMute);
    MixerCaptureGainSwitch = std::make_unique<TMMMixerControl>();
    MixerCaptureGainSwitch->setObjectName("MixerCaptureGainSwitch");
    MixerCaptureGainSwitch->SetAudioLine(AudioCaptureGain.get());
    MixerCaptureGainSwitch->SetControlType(TMMControlType::ctMute);
    for (TMMMixerControl* captureSwitch : {MixerCaptureSwitch.get(), MixerCaptureGainSwitch.get()})
        captureSwitch->OnChange = [this](TMMCustomMixerControl*) {
            MixerStep("capture switch", [this] { CheckCaptureSwitch(); });
        };

    // The mixer list: never shown, it ties a card of the list to its mixer.
    ComboPlaca = Named(new TMMDeviceComboBox(panel), "ComboPlaca");
    ComboPlaca->SetIncludeMapper(false);
    ComboPlaca->SetDevice(PlacaDevice.get());
    ComboPlaca->hide();
    ComboPlaca->OnChange = [this](TMMDeviceComboBox*) { ComboPlacaChange(); };

    CBPlacas = Named(new QComboBox(panel), "CBPlacas");
    CBControle = Named(new QComboBox(panel), "CBControle");
    grid->addWidget(Named(new QLabel("Placa:", panel), "LabelPlaca"), 0, 0);
    grid->addWidget(CBPlacas, 0, 1, 1, 2);
    grid->addWidget(Named(new QLabel("Controle:", panel), "LabelControle"), 1, 0);
    grid->addWidget(CBControle, 1, 1, 1, 2);
    connect(CBPlacas, &QComboBox::activated, this, Guard([this] { CBPlacasActivated(); }));
    connect(CBControle, &QComboBox::activated, this, Guard([this] { CBControleSelect(); }));

    auto* volume = Named(new QGroupBox("Volume: ", panel), "GroupVolume");
    // The knobs are drawn for a dark equipment panel: white ticks.
    volume->setStyleSheet(
        "QGroupBox#GroupVolume { background: #202124; border: 1px solid #111; border-radius: 4px;"
        " margin-top: 1.2em; }"
        "QGroupBox#GroupVolume::title { subcontrol-origin: margin; left: 4px; }"
        "QGroupBox#GroupVolume QLabel { color: #e8e8e8; }");
    auto* knobs = new QGridLayout(volume);
    Volume = Named(new TMMMixerWheel(volume), "Volume");
    ApplyPanelKnobStyle(*Volume, WheelFace::Recording);
    Volume->SetControl(ControleVolumeRec.get());
    monitorKnob = Named(new TMMMixerWheel(volume), "MMMixerWheel1");
    ApplyPanelKnobStyle(*monitorKnob, WheelFace::Monitor);
    monitorKnob->SetControl(ControlVolume.get());
    knobs->addWidget(Volume, 0, 0, Qt::AlignHCenter);
    knobs->addWidget(monitorKnob, 0, 1, Qt::AlignHCenter);
    knobs->addWidget(Named(new QLabel(QString::fromUtf8("Gravação"), volume), "LabelGravacao"), 1,
                     0, Qt::AlignHCenter);
    knobs->addWidget(Named(new QLabel("Retorno", volume), "LabelRetorno"), 1, 1, Qt::AlignHCenter);
    grid->addWidget(volume, 2, 0, 3, 2);

    // Beside the knobs, under the monitor switch: the card records silence.
    LCapturaDesligada = Named(new QLabel("Captura desligada!", panel), "LCapturaDesligada");
    LCapturaDesligada->setWordWrap(true);
    LCapturaDesligada->setStyleSheet(
        "QLabel { color: #ffffff; background: #b01818; padding: 2px; font-weight: bold; }");
    LCapturaDesligada->hide();
    grid->addWidget(LCapturaDesligada, 3, 2);
    AddMessageLabel("lblCapturaDesligada", kTextCapturaDesligada);

    CBLineIn = Named(new TMMMixerCheckBox(panel), "CBLineIn");
    CBLineIn->SetAutoCaption(false);
    CBLineIn->setText("Desativar retorno");
    CBLineIn->SetControl(MixerLineIn.get());
    CBLineIn->SetItemLine(AudioLineIn.get());
    grid->addWidget(CBLineIn, 2, 2);

    // The recording selector's item for the chosen input: never shown; the
    // input list takes its caption and ticking it selects the input.
    CBLineInRec = Named(new TMMMixerCheckBox(panel), "CBLineInRec");
    CBLineInRec->SetControl(MixerLineInRec.get());
    CBLineInRec->SetItemLine(AudioLineInRec.get());
    CBLineInRec->hide();

    BDefinirControles = Named(new QPushButton("Definir Controles", panel), "BDefinirControles");
    BDefinirControles->setCursor(Qt::PointingHandCursor);
    grid->addWidget(BDefinirControles, 4, 2);
    connect(BDefinirControles, &QPushButton::clicked, this,
            Guard([this] { BDefinirControlesClick(); }));

    // Everything is linked: now the components resolve, devices first, as
    // a window description does when it has been read. Each one on its own,
    // so that a mixer that fails leaves the rest working.
    for (TMMLoadable* c : std::initializer_list<TMMLoadable*>{
             PlacaDevice.get(), AudioGravacao.get(), AudioLineInRec.get(), AudioLineIn.get(),
             AudioCaptureGain.get(), MixerLineInRec.get(), ControleVolumeRec.get(),
             MixerLineIn.get(), ControlVolume.get(), MixerCaptureSwitch.get(),
             MixerCaptureGainSwitch.get(), ComboPlaca, Volume, monitorKnob, CBLineIn, CBLineInRec})
        MixerStep("start", [c] { c->Loaded(); });
}

}  // namespace zt
