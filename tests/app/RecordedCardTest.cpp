// What the operator sets is what is recorded: the mixer acts on the card
// being recorded, a card is found again by its identity wherever the system
// lists it, and a card that arrives late gets its lists and its mixer.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <memory>
#include <vector>

#include "app/MixerWindowTest.h"
#include "audio/capture/WaveInTestSupport.h"
#include "mixer/ui/MixerWheel.h"

namespace zt {
namespace {

using test::AlsaCardVariant;
using test::CardPcm;
using test::Items;
using test::RunUntil;

// Two identical USB interfaces: same name, told apart by the card id the
// kernel gives each.
class TwoIdenticalCardsTest : public test::MainWindowMixerTest {
protected:
    TwoIdenticalCardsTest()
        : MainWindowMixerTest({CardPcm("usb_a", AlsaCardVariant::Full, "USB Audio CODEC"),
                               CardPcm("usb_b", AlsaCardVariant::Full, "USB Audio CODEC")}) {}
    static std::vector<AlsaPcmDevice> Devices() {
        return {{"usb_a", "USB Audio CODEC", "CARD=CODEC,DEV=0"},
                {"usb_b", "USB Audio CODEC", "CARD=CODEC_1,DEV=0"}};
    }
    // The operator picks the card at `index` (the names are the same).
    void ChooseCard(TFrmGravar& w, int index) {
        w.CardList()->setCurrentIndex(index);
        emit w.CardList()->activated(index);
    }
    void Click(TFrmGravar& w, const char* name) {
        auto* button = w.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
};

TEST_F(TwoIdenticalCardsTest, TheMixerFollowsTheRecordedCardByItsNumber) {
    TFrmGravar& w = Create({{"Placa", "1"}, {"AutoGravar", "S"}}, Devices());
    ASSERT_TRUE(RunUntil([&] { return w.IsRecording(); }, std::chrono::seconds(5)));
    ASSERT_EQ(w.WaveIn().GetDeviceID(), 1);
    EXPECT_EQ(w.Mixer().DeviceId(), 1) << "the second card's own mixer, not the first of its name";
    w.RecordingKnob().SetValue(5);
    EXPECT_EQ(Card("usb_b")["Mic Capture Volume"], std::vector<long>{5});
    EXPECT_EQ(Card("usb_a")["Mic Capture Volume"], std::vector<long>{20});

    // While recording another card is refused, with the panel's message,
    // and the list goes back: the knobs keep driving the recorded card.
    Click(w, "BConfig");
    ChooseCard(w, 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], w.MessageText("lblNecessarioPararGravacaoEfetuarAlteracoes"));
    EXPECT_EQ(w.CardList()->currentIndex(), 1);
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    w.RecordingKnob().SetValue(9);
    EXPECT_EQ(Card("usb_b")["Mic Capture Volume"], std::vector<long>{9});
    EXPECT_EQ(Card("usb_a")["Mic Capture Volume"], std::vector<long>{20});

    // "Gravar" while recording saves the recorded card, by number and by
    // identity, and moves nothing.
    Click(w, "BGravaConfig");
    EXPECT_EQ(Saved("Placa"), "1");
    EXPECT_EQ(Saved("PlacaId"), "CARD=CODEC_1,DEV=0|USB Audio CODEC");
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 1);

    // Stopped, a card tried in the list moves the mixer; "Voltar" takes it
    // back to the card the capture uses.
    w.StopRecording();
    ASSERT_FALSE(w.IsRecording());
    ChooseCard(w, 0);
    EXPECT_EQ(w.Mixer().DeviceId(), 0);
    Click(w, "BVoltarConfig");
    EXPECT_EQ(w.CardList()->currentIndex(), 1);
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(TwoIdenticalCardsTest, ACardTriedButNotSavedIsNotWhatTheMixerDrivesOnceRecording) {
    TFrmGravar& w = Create({{"Placa", "1"}}, Devices());
    Click(w, "BConfig");
    ChooseCard(w, 0);
    ASSERT_EQ(w.Mixer().DeviceId(), 0);
    // Recording starts on the saved card; the mixer goes with it.
    w.StartByOperator();
    ASSERT_TRUE(w.IsRecording());
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 1);
    EXPECT_EQ(w.Mixer().DeviceId(), 1);
    EXPECT_EQ(w.CardList()->currentIndex(), 1);
}

// Cards that the system lists in another order from one start to the next.
class CardIdentityTest : public test::MainWindowMixerTest {
protected:
    CardIdentityTest()
        : MainWindowMixerTest({CardPcm("card_a", AlsaCardVariant::Full, "Card A"),
                               CardPcm("card_b", AlsaCardVariant::NoSelector, "Card B")}) {}
    static AlsaPcmDevice A() { return {"card_a", "Card A", "CARD=A,DEV=0"}; }
    static AlsaPcmDevice B() { return {"card_b", "Card B", "CARD=B,DEV=0"}; }
};

TEST_F(CardIdentityTest, TheSavedCardIsFoundWhereverItIsListed) {
    struct Case {
        const char* name;
        std::vector<AlsaPcmDevice> devices;
        std::string placa, placaId;
        int card;     // the device recorded and its mixer
        bool warned;  // one warning naming the saved card
    };
    const std::string idB = "CARD=B,DEV=0|Card B";
    const Case cases[] = {
        {"the card moved to the front", {B(), A()}, "1", idB, 0, false},
        {"in its place", {A(), B()}, "1", idB, 1, false},
        {"a file from before identities", {A(), B()}, "1", "", 1, false},
        {"gone: the saved position", {A(), A()}, "1", idB, 1, true},
        {"gone, position past the list", {A()}, "1", idB, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_.reset();
        dialogs_.shown.clear();
        TFrmGravar& w = Create({{"Placa", c.placa}, {"PlacaId", c.placaId}}, c.devices);
        EXPECT_EQ(w.WaveIn().GetDeviceID(), c.card);
        EXPECT_EQ(w.Mixer().DeviceId(), c.card);
        EXPECT_EQ(w.CardList()->currentIndex(), c.card);
        // The warning waits for the event loop (nothing holds up the start).
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(Boxes()[0].find("\"Card B\""), std::string::npos) << Boxes()[0];
        }
    }
}

TEST_F(CardIdentityTest, GravarSavesTheIdentityBesideThePosition) {
    TFrmGravar& w = Create({}, std::vector<AlsaPcmDevice>{A(), B()});
    w.findChild<QAbstractButton*>("BConfig")->click();
    Choose(w.CardList(), "Card B");
    w.findChild<QPushButton*>("BGravaConfig")->click();
    EXPECT_EQ(Saved("Placa"), "1");
    EXPECT_EQ(Saved("PlacaId"), "CARD=B,DEV=0|Card B");
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 1);
}

// A card that is not there at start-up (a USB interface that enumerates
// late) and arrives while the recorder waits for it.
TEST_F(CardIdentityTest, ALateCardFillsTheListsAndGetsItsMixerWithoutARestart) {
    auto present = std::make_shared<std::vector<AlsaPcmDevice>>();
    MainWindowServices services;
    services.probeCaptureDevices = [present] { return *present; };
    TFrmGravar& w = CreateWith({{"Placa", "1"},
                                {"PlacaId", "CARD=B,DEV=0|Card B"},
                                {"Controle", "2"},
                                {"AutoGravar", "S"}},
                               std::move(services));
    ASSERT_TRUE(RunUntil([&] { return w.Session().WaitingForCapture(); }));
    EXPECT_EQ(w.CardList()->count(), 0);
    EXPECT_EQ(w.InputList()->count(), 0);
    EXPECT_FALSE(w.RecordingKnob().isEnabled());

    // "Gravar" meanwhile keeps the saved card and input: empty lists chose
    // nothing.
    w.findChild<QAbstractButton*>("BConfig")->click();
    w.findChild<QPushButton*>("BGravaConfig")->click();
    EXPECT_EQ(Saved("Placa"), "1");
    EXPECT_EQ(Saved("PlacaId"), "CARD=B,DEV=0|Card B");
    EXPECT_EQ(Saved("Controle"), "2");

    // Another card arrives first: it is listed, but the recorder waits for
    // its own card rather than record another input in its place.
    *present = {A()};
    w.Session().RetryCapture();
    EXPECT_FALSE(w.IsRecording());
    EXPECT_TRUE(w.Session().WaitingForCapture());
    EXPECT_EQ(Items(w.CardList()), QStringList{"Card A"});
    EXPECT_EQ(w.CardList()->currentIndex(), -1);
    EXPECT_FALSE(w.RecordingKnob().isEnabled()) << "no card's mixer shown as the recorded one";

    // Card B arrives, listed first; the next retry finds it.
    *present = {B(), A()};
    w.Session().RetryCapture();
    ASSERT_TRUE(w.IsRecording());
    EXPECT_EQ(Items(w.CardList()), (QStringList{"Card B", "Card A"}));
    EXPECT_EQ(w.WaveIn().GetDeviceID(), 0) << "found by identity";
    EXPECT_EQ(w.Mixer().DeviceId(), 0);
    EXPECT_EQ(Items(w.InputList()), (QStringList{"CD", "Line", "Mic"}));
    EXPECT_EQ(w.InputList()->currentText(), "Mic") << "the saved input";
    ASSERT_TRUE(w.RecordingKnob().isEnabled());
    w.RecordingKnob().SetValue(4);
    EXPECT_EQ(Card("card_b")["Mic Capture Volume"], std::vector<long>{4});
}

// Nothing records, so nothing looks for cards until the operator opens the
// settings to choose one.
TEST_F(CardIdentityTest, ACardPluggedInWhileIdleIsListedWhenTheSettingsOpen) {
    auto present = std::make_shared<std::vector<AlsaPcmDevice>>();
    MainWindowServices services;
    services.probeCaptureDevices = [present] { return *present; };
    TFrmGravar& w = CreateWith({}, std::move(services));
    auto* config = w.findChild<QAbstractButton*>("BConfig");
    config->click();
    EXPECT_EQ(w.CardList()->count(), 0);
    config->click();

    *present = {A()};
    config->click();
    EXPECT_EQ(Items(w.CardList()), QStringList{"Card A"});
    EXPECT_EQ(w.CardList()->currentIndex(), 0);
    EXPECT_EQ(w.Mixer().DeviceId(), 0);
    EXPECT_EQ(Items(w.InputList()), (QStringList{"CD", "Line", "Mic"}));
    EXPECT_TRUE(w.RecordingKnob().isEnabled());
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace zt
