#include "platform/ui/WheelNeedsFocus.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QWheelEvent>

namespace zt {

TWheelNeedsFocus::TWheelNeedsFocus(QScrollArea* area) : QObject(area), area_(area) {}

TWheelNeedsFocus* TWheelNeedsFocus::Install(QScrollArea* area) {
    auto* filter = area->findChild<TWheelNeedsFocus*>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter) filter = new TWheelNeedsFocus(area);
    QWidget* content = area->widget();
    if (!content) return filter;
    for (QWidget* widget : content->findChildren<QWidget*>()) {
        // A popup list belongs to its own window: the wheel there picks an
        // item of the list the operator opened.
        if (widget->window() != content->window()) continue;
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        // Installing twice keeps one entry.
        widget->installEventFilter(filter);
    }
    return filter;
}

bool TWheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* viewport = area_->viewport();
    // hasFocus follows focus proxies: a control whose inner edit holds the
    // focus has it too. A widget since moved out of the panel is left to Qt.
    if (!widget || widget->hasFocus() || !viewport->isAncestorOf(widget)) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Sent to the viewport itself, not left to climb the parents: Qt passes
    // an ignored wheel on to the parents only for the window system's own
    // events, and the panel must scroll for any wheel.
    const QPointF at = widget->mapTo(viewport, wheel->position());
    QWheelEvent panel(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                      wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                      wheel->source(), wheel->pointingDevice());
    QCoreApplication::sendEvent(viewport, &panel);
    // Taken here even at the panel's end, so that nothing above the
    // control turns with it.
    wheel->accept();
    return true;
}

}  // namespace zt
