/*
 * Exercises TTrayIcon through a Tray fixture whose six handlers only append their names to a list,
 * so each test can compare which handlers ran and in what order. The tests cover the menu, timers,
 * tooltip and icon right after construction, and how the Gravar and Parar items change their
 * enabled states. They also cover a start handler that throws, the tray activation reasons and the
 * popup timer. The rest covers the eight-frame animation, the icon drawings, and Add and Remove
 * when no tray host exists.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/TrayIcon.h"
#include "app/TrayIcons.h"
#include "platform/Exceptions.h"
#include "support/RunUntil.h"
#include "support/ScriptedDialogs.h"

namespace zt {
namespace {

// Converting to ARGB32 lets QImage equality compare pixels in one format, however each pixmap was
// produced; 32 is the default edge length.
QImage ImageOf(const QIcon& icon, int size = 32) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A tray icon whose window handlers only write down what they were asked.
struct Tray {
    // Appended in order by the handlers below; tests either clear it per step or compare it whole.
    std::vector<std::string> calls;
    // TrayHandlers is filled by position: start, stop, toggle, show, hide, close. The lambdas
    // capture this, so a Tray is only ever used where it is built and is never copied.
    TTrayIcon icon{TrayHandlers{
        [this] { calls.push_back("start"); },
        [this] { calls.push_back("stop"); },
        [this] { calls.push_back("toggle"); },
        [this] { calls.push_back("show"); },
        [this] { calls.push_back("hide"); },
        [this] { calls.push_back("close"); },
    }};
};

// Checks the icon exactly as constructed, before any handler or timer has run.
TEST(TrayIcon, MenuItemsTimersAndTipAsCreated) {
    Tray t;
    QMenu* menu = t.icon.PopupMenu1();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "PopupMenu1");
    struct Item {
        const char* name;
        const char* text;  // empty: separator
        bool enabled;
    };
    // Gravar starts disabled and Parar enabled, the same states the Gravar step leaves in the next
    // test; N2 and N1 are the two separators.
    const Item expected[] = {
        {"Gravar1", "Gravar", false},      {"Parar1", "Parar", true},       {"N2", "", true},
        {"Maximizar1", "Restaurar", true}, {"Minimizar1", "Ocultar", true}, {"N1", "", true},
        {"Fechar1", "Fechar", true},
    };
    const QList<QAction*> actions = menu->actions();
    // Stops the test before indexing actions past the end when the count differs; the cast matches
    // QList's qsizetype size.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actions[i]->objectName(), expected[i].name);
        // An entry is expected to be a separator exactly when its expected text is empty.
        EXPECT_EQ(actions[i]->isSeparator(), *expected[i].text == '\0');
        EXPECT_EQ(actions[i]->text(), expected[i].text);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
        // Separators carry no icon, so only real items must have one.
        if (!actions[i]->isSeparator()) {
            EXPECT_FALSE(actions[i]->icon().isNull());
        }
    }
    // The accessors must return the same QAction objects as the menu holds, not copies.
    EXPECT_EQ(t.icon.Gravar1(), actions[0]);
    EXPECT_EQ(t.icon.Parar1(), actions[1]);

    // The menu opens through the popup timer only, never by the tray itself.
    EXPECT_EQ(t.icon.Tray()->contextMenu(), nullptr);
    EXPECT_EQ(t.icon.Tray()->toolTip(), "Zelta Tresona 2012");
    // Both the icon kept by TTrayIcon and the one set on the tray start as MainIcon, compared
    // pixel by pixel; frame 0 means no animation frame has been shown.
    EXPECT_EQ(ImageOf(t.icon.CurrentIcon()), ImageOf(MainIcon()));
    EXPECT_EQ(ImageOf(t.icon.Tray()->icon()), ImageOf(MainIcon()));
    EXPECT_EQ(t.icon.FIconFrame(), 0);

    struct TimerCase {
        QTimer* timer;
        const char* name;
        int interval;
        bool singleShot;
    };
    // TimerPopup is a single-shot 200 ms timer and TimerIcone a repeating 300 ms timer; neither
    // runs until something starts it.
    for (const auto& c : {TimerCase{t.icon.TimerPopup(), "TimerPopup", 200, true},
                          TimerCase{t.icon.TimerIcone(), "TimerIcone", 300, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.timer->objectName(), c.name);
        EXPECT_EQ(c.timer->interval(), c.interval);
        EXPECT_EQ(c.timer->isSingleShot(), c.singleShot);
        EXPECT_FALSE(c.timer->isActive());
    }
    // Building the icon calls no handler.
    EXPECT_TRUE(t.calls.empty());
}

// The steps run on one Tray in order, so each step starts from the states the previous one left.
// The window-side animation calls never touch the two enabled flags. Gravar and Parar, through the
// action or the Click slot directly, swap the flags and call start or stop. Calling Gravar1Click
// while the action is already disabled still calls start a second time.
TEST(TrayIcon, OnlyTheMenusOwnRecordAndStopChangeTheirStates) {
    Tray t;
    struct Step {
        const char* what;
        std::function<void(Tray&)> act;
        bool gravarEnabled;
        bool pararEnabled;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        // Stop on an idle recorder: the window finds nothing to finish.
        {"Parar", [](Tray& t) { t.icon.Parar1()->trigger(); }, true, false, {"stop"}},
        // Recording started from the window: the tray only animates.
        {"window start",
         [](Tray& t) {
             // Calling TimerIconeTimer by hand advances one frame without waiting for the timer.
             t.icon.StartAnimation();
             t.icon.TimerIconeTimer();
         },
         true,
         false,
         {}},
        {"window stop",
         [](Tray& t) {
             t.icon.StopAnimation();
             t.icon.ShowIdleIcon();
         },
         true,
         false,
         {}},
        {"Gravar", [](Tray& t) { t.icon.Gravar1()->trigger(); }, false, true, {"start"}},
        {"Gravar handler again", [](Tray& t) { t.icon.Gravar1Click(); }, false, true, {"start"}},
        {"Parar handler", [](Tray& t) { t.icon.Parar1Click(); }, true, false, {"stop"}},
    };
    // Calls are cleared before each step, so each expected list holds only that step's handlers.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        t.calls.clear();
        s.act(t);
        EXPECT_EQ(t.icon.Gravar1()->isEnabled(), s.gravarEnabled);
        EXPECT_EQ(t.icon.Parar1()->isEnabled(), s.pararEnabled);
        EXPECT_EQ(t.calls, s.calls);
    }
    // Leaves the animation timer stopped before the Tray is destroyed.
    t.icon.StopAnimation();
}

// The start handler records Gravar's state while it runs, then throws. This shows that the states
// are switched before the handler is called and are not rolled back after it fails.
TEST(TrayIcon, StatesChangeBeforeTheWindowIsAskedAndStayWhenItFails) {
    test::ScriptedDialogs dialogs;
    bool gravarEnabledDuringStart = true;
    // The handler lambda is built before the icon exists, so it reaches the icon through this
    // pointer, set right after construction and read only when the handler runs.
    TTrayIcon* self = nullptr;
    TTrayIcon icon(TrayHandlers{[&] {
                                    gravarEnabledDuringStart = self->Gravar1()->isEnabled();
                                    throw Exception("Unable to open device");
                                },
                                {},
                                {},
                                {},
                                {},
                                {}});
    self = &icon;
    icon.Parar1()->trigger();  // no stop handler given: nothing to call
    EXPECT_TRUE(icon.Gravar1()->isEnabled());
    // Through the menu the failure goes to the error display, not up the loop.
    icon.Gravar1()->trigger();
    // Gravar was already disabled while the start handler ran.
    EXPECT_FALSE(gravarEnabledDuringStart);
    EXPECT_FALSE(icon.Gravar1()->isEnabled());
    EXPECT_TRUE(icon.Parar1()->isEnabled());
    // ScriptedDialogs records each dialog instead of showing it; exactly one must carry the
    // exception's text.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Unable to open device");
}

// Each case gets a fresh Tray, finds its item by objectName and triggers it once. Exactly one
// handler call is expected, and the Gravar and Parar states must stay as constructed.
TEST(TrayIcon, WindowItemsCallTheirHandlers) {
    const std::pair<const char*, const char*> cases[] = {
        {"Maximizar1", "show"}, {"Minimizar1", "hide"}, {"Fechar1", "close"}};
    for (const auto& [item, handler] : cases) {
        SCOPED_TRACE(item);
        Tray t;
        QAction* action = nullptr;
        // Looks the item up by name rather than position; the first test fixes the names as
        // unique.
        for (QAction* a : t.icon.PopupMenu1()->actions())
            if (a->objectName() == item) action = a;
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(t.calls, std::vector<std::string>{handler});
        EXPECT_FALSE(t.icon.Gravar1()->isEnabled());
        EXPECT_TRUE(t.icon.Parar1()->isEnabled());
    }
}

// Trigger calls toggle on every activation, while DoubleClick, MiddleClick and Unknown call
// nothing. Context only starts the popup timer, and the menu appears when the timer fires.
TEST(TrayIcon, LeftClickTogglesAndRightClickOpensTheMenuThroughThePopupTimer) {
    Tray t;
    QSystemTrayIcon* tray = t.icon.Tray();
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"toggle", "toggle"}));

    for (auto ignored :
         {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        emit tray->activated(ignored);
    }
    // Still two calls: the ignored reasons added none and started no timer.
    EXPECT_EQ(t.calls.size(), 2u);
    EXPECT_FALSE(t.icon.TimerPopup()->isActive());

    // The menu position is checked only when the cursor reads back where it was set, since some
    // platforms ignore setPos.
    const QPoint cursor(120, 90);
    QCursor::setPos(cursor);
    const bool cursorSettable = QCursor::pos() == cursor;

    emit tray->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(t.icon.TimerPopup()->isActive());
    EXPECT_FALSE(t.icon.PopupMenu1()->isVisible());
    // The timer's own expiry opens the menu.
    ASSERT_TRUE(test::RunUntil([&] { return t.icon.PopupMenu1()->isVisible(); }));
    EXPECT_FALSE(t.icon.TimerPopup()->isActive());
    if (cursorSettable) {
        EXPECT_EQ(t.icon.PopupMenu1()->pos(), cursor);
    }
    t.icon.PopupMenu1()->hide();

    // The handler alone: the timer is stopped and the menu opens now.
    t.icon.TimerPopup()->start();
    t.icon.TimerPopupTimer();
    EXPECT_FALSE(t.icon.TimerPopup()->isActive());
    EXPECT_TRUE(t.icon.PopupMenu1()->isVisible());
    t.icon.PopupMenu1()->hide();
    // Neither popup path called any handler.
    EXPECT_EQ(t.calls.size(), 2u);
}

// Ten ticks walk frames 1 to 8 and wrap to 1 and 2, each tick updating the kept icon, the tray
// icon and the application window icon. After a stop the frame counter keeps its value, so the
// next recording goes on from it.
TEST(TrayIcon, AnimationCyclesEightFramesAndCarriesOnAfterAStop) {
    Tray t;
    std::vector<QImage> frames;
    // frames[n - 1] holds the drawing of frame n.
    for (int n = 1; n <= 8; ++n) frames.push_back(ImageOf(FrameIcon(n)));

    t.icon.StartAnimation();
    EXPECT_TRUE(t.icon.TimerIcone()->isActive());
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2};
    for (int n : expected) {
        t.icon.TimerIconeTimer();
        ASSERT_EQ(t.icon.FIconFrame(), n);
        EXPECT_EQ(ImageOf(t.icon.CurrentIcon()), frames[n - 1]) << n;
        EXPECT_EQ(ImageOf(t.icon.Tray()->icon()), frames[n - 1]) << n;
        EXPECT_EQ(ImageOf(QApplication::windowIcon()), frames[n - 1]) << n;
    }

    t.icon.StopAnimation();
    EXPECT_FALSE(t.icon.TimerIcone()->isActive());
    // ShowIdleIcon leaves the counter at 2 but shows frames[4], the drawing FrameIcon(5) returns,
    // as the idle picture.
    t.icon.ShowIdleIcon();
    EXPECT_EQ(t.icon.FIconFrame(), 2);
    EXPECT_EQ(ImageOf(t.icon.CurrentIcon()), frames[4]);
    EXPECT_EQ(ImageOf(t.icon.Tray()->icon()), frames[4]);
    EXPECT_EQ(ImageOf(QApplication::windowIcon()), frames[4]);

    // The next recording goes on from frame 2, on the timer's own ticks.
    t.icon.StartAnimation();
    // The timer's own 300 ms ticks move the counter from 2 to 3, which shows it was not reset by
    // the stop.
    ASSERT_TRUE(test::RunUntil([&] { return t.icon.FIconFrame() == 3; }));
    t.icon.StopAnimation();
    // frames[2] is the drawing of frame 3, the one reached above.
    EXPECT_EQ(ImageOf(t.icon.CurrentIcon()), frames[2]);
}

// At 16 and 32 pixels, the main icon and the eight frames are each a square of that size with an
// opaque centre and a transparent corner. All nine are pairwise different.
TEST(TrayIcon, FramesAreDistinctDrawingsInBothSizes) {
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        std::vector<QImage> images{ImageOf(MainIcon(), size)};
        for (int n = 1; n <= 8; ++n) images.push_back(ImageOf(FrameIcon(n), size));
        for (const QImage& image : images) {
            EXPECT_EQ(image.size(), QSize(size, size));
            // Round badge: opaque centre, transparent corner.
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        }
        // Starting b at a + 1 compares each pair once: 36 pairs for nine images per size.
        for (size_t a = 0; a < images.size(); ++a) {
            for (size_t b = a + 1; b < images.size(); ++b) {
                EXPECT_NE(images[a], images[b]) << a << " vs " << b;
            }
        }
    }
    // Frame numbers wrap, so asking for frame 9 gives frame 1's drawing.
    EXPECT_EQ(ImageOf(FrameIcon(9)), ImageOf(FrameIcon(1)));
}

// On a platform without a system tray, Add and Remove must not throw or show anything, and no
// handler runs.
TEST(TrayIcon, WithoutATrayHostAddAndRemoveChangeNothing) {
    Tray t;
    ASSERT_FALSE(t.icon.Available()) << "this test expects the offscreen platform";
    EXPECT_NO_THROW(t.icon.Add());
    EXPECT_FALSE(t.icon.Tray()->isVisible());
    EXPECT_FALSE(t.icon.Shown());
    EXPECT_NO_THROW(t.icon.Remove());
    EXPECT_FALSE(t.icon.Tray()->isVisible());
    EXPECT_TRUE(t.calls.empty());
}

}  // namespace
}  // namespace zt
