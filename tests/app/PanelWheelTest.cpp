// The mouse wheel over the settings panel: it scrolls the panel, and turns
// a control (a list, a knob) only once the operator has clicked into it.
// Real window on a fake card with two capture devices and two languages,
// so that every list has somewhere to go; the wheel is delivered as the
// window system delivers it (spontaneous, to the widget under the
// pointer), so Qt's own wheel focus and its passing of an ignored wheel to
// the parents take part.

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <map>
#include <memory>

#include "LcfBuilder.h"
#include "app/AppTestSupport.h"
#include "app/MainWindow.h"
#include "lang/Lcf.h"
#include "mixer/ui/Wheel.h"
#include "platform/Paths.h"
#include "platform/ui/UpDown.h"
#include "support/AlsaFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace zt {
namespace {

// One notch of a mouse wheel turned towards the operator (down).
constexpr int kNotchDown = -120;

class PanelWheelTest : public ::testing::Test {
protected:
    PanelWheelTest() {
        SetExecutableDirOverride(exeDir_.dir());
        auto source = [](int32_t lcid, const char* back) {
            return lcf::ParseSource("language = " + std::to_string(lcid) +
                                        "\n[TFrmGravar]\nBVoltarConfig-Caption = " + back + "\n",
                                    "test");
        };
        test::WriteFileBytes(
            exeDir_.file("ZeltaTresona.lcf"),
            lcf::BuildLanguageFile({source(1046, "Voltar"), source(1033, "Back")}, {}));
    }
    ~PanelWheelTest() override {
        window_.reset();
        UnloadLanguage();
        SetExecutableDirOverride("");
    }

    // The window, shown and active, with the settings panel open at the
    // top and the focus on "Voltar", outside the scrolled part.
    void Open() {
        window_.reset();
        test::WriteSettings(exeDir_.dir(),
                            {{"AutoGravar", "N"}, {"Formato", "8"}, {"Controle", "0"}});
        MainWindowServices services;
        services.watchSignals = false;
        services.terminate = [] {};
        services.captureDevices =
            std::vector<AlsaPcmDevice>{{"zt_card", "Fake Card"}, {"zt_usb", "USB Card"}};
        window_ = std::make_unique<TFrmGravar>(std::move(services));
        Child<QTimer>("TimerInicio")->stop();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        Child<QAbstractButton>("BConfig")->click();
        ASSERT_TRUE(window_->ConfigPanel()->isVisible());
        QWidget* voltar = Child<QWidget>("BVoltarConfig");
        voltar->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(voltar->hasFocus());
    }

    template <class W>
    W* Child(const char* name) {
        W* w = window_->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QScrollArea* Panel() { return Child<QScrollArea>("FundoConfig"); }
    QScrollBar* Bar() { return Panel()->verticalScrollBar(); }

    // Everything the operator can set in the panel, by widget name.
    std::map<std::string, std::string> Values() {
        std::map<std::string, std::string> values;
        QWidget* content = Panel()->widget();
        auto put = [&](QObject* w, QString value) {
            values[w->objectName().toStdString()] = value.toStdString();
        };
        for (auto* w : content->findChildren<QComboBox*>())
            put(w, QString::number(w->currentIndex()));
        for (auto* w : content->findChildren<QLineEdit*>()) put(w, w->text());
        for (auto* w : content->findChildren<QCheckBox*>()) put(w, w->isChecked() ? "1" : "0");
        // TUpDown has no meta-object of its own to find it by.
        for (auto* w : content->findChildren<QWidget*>())
            if (auto* arrows = dynamic_cast<TUpDown*>(w))
                put(arrows, QString::number(arrows->Position()));
        for (auto* w : content->findChildren<TMMCustomWheel*>())
            put(w, QString::number(w->Value()));
        return values;
    }
    test::AlsaCardState Card() { return fx_.CardState("zt_card"); }

    // Scrolls the panel so that `control` shows whole, with the panel free
    // to move further down.
    void ScrollTo(QWidget* control) {
        QWidget* viewport = Panel()->viewport();
        const int top = control->mapTo(Panel()->widget(), QPoint(0, 0)).y();
        ASSERT_GT(Bar()->maximum(), 1);
        Bar()->setValue(std::clamp(top - 20, 1, Bar()->maximum() - 1));
        ASSERT_TRUE(viewport->rect().contains(
            QRect(control->mapTo(viewport, QPoint(0, 0)), control->size())))
            << control->objectName().toStdString();
    }

    // A wheel notch over the middle of `control`, to the widget there (an
    // arrow of an up-down, say), as the window system sends it.
    void WheelOver(QWidget* control) {
        QWidget* window = control->window();
        const QPoint centre = control->rect().center();
        QWidget* under = window->childAt(control->mapTo(window, centre));
        ASSERT_TRUE(under == control || control->isAncestorOf(under))
            << control->objectName().toStdString() << " is not under the pointer";
        const QPointF at = under->mapFrom(control, QPointF(centre));
        QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, kNotchDown), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::instance()->notify(under, &wheel);
    }

    // The operator's click into a control; a list's popup, opened by the
    // press, is closed again.
    void ClickInto(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        if (auto* list = qobject_cast<QComboBox*>(control)) list->hidePopup();
    }

    test::TempDir exeDir_;
    test::AlsaFixture fx_{std::vector<test::AlsaFixturePcm>{
        test::CardPcm("zt_card", test::AlsaCardVariant::Full, "Fake Card"),
        test::CardPcm("zt_usb", test::AlsaCardVariant::Full, "USB Card")}};
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<TFrmGravar> window_;
};

TEST_F(PanelWheelTest, TheWheelScrollsThePanelAndTurnsOnlyAControlClickedInto) {
    const struct {
        const char* wheelOver;  // the control under the pointer
        const char* clickInto;  // where the operator clicks to go into it
        // Whether it turns with the wheel once gone into (the up-downs step
        // on their arrows' clicks only: the wheel scrolls on over them).
        bool turnsWithFocus;
        bool knob;  // writes the card's level as it turns
    } cases[] = {
        {"CBFormato", "CBFormato", true, false},    {"CBPlacas", "CBPlacas", true, false},
        {"CBControle", "CBControle", true, false},  {"CBIdiomas", "CBIdiomas", true, false},
        {"Volume", "Volume", true, true},           {"MMMixerWheel1", "MMMixerWheel1", true, true},
        {"DiasGravar", "DiasGravar", false, false}, {"UpDown2", "TempoGravar", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wheelOver);
        ASSERT_NO_FATAL_FAILURE(Open());
        QWidget* control = Child<QWidget>(c.wheelOver);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isEnabled());
        EXPECT_NE(control->focusPolicy(), Qt::WheelFocus) << "the wheel alone would go in";

        // Scrolling past it: the panel moves, nothing in it changes, the
        // card keeps its levels, and the control has not taken the focus.
        ASSERT_NO_FATAL_FAILURE(ScrollTo(control));
        const int top = Bar()->value();
        const auto values = Values();
        const test::AlsaCardState card = Card();
        ASSERT_NO_FATAL_FAILURE(WheelOver(control));
        EXPECT_GT(Bar()->value(), top) << "the panel scrolls";
        EXPECT_EQ(Values(), values);
        EXPECT_EQ(Card(), card);
        EXPECT_FALSE(control->hasFocus());

        // Clicked into, the control takes the wheel and the panel stays.
        ASSERT_NO_FATAL_FAILURE(ScrollTo(control));
        ClickInto(Child<QWidget>(c.clickInto));
        ASSERT_TRUE(Child<QWidget>(c.clickInto)->hasFocus());
        const int clickedAt = Bar()->value();
        const auto clicked = Values();
        const test::AlsaCardState clickedCard = Card();
        ASSERT_NO_FATAL_FAILURE(WheelOver(control));
        EXPECT_EQ(Values() != clicked, c.turnsWithFocus);
        EXPECT_EQ(Bar()->value() == clickedAt, c.turnsWithFocus);
        if (c.knob) {
            EXPECT_NE(Card(), clickedCard) << "the knob writes the card as it turns";
        }
    }
}

}  // namespace
}  // namespace zt
