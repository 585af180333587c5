#pragma once
// The mouse wheel inside a scrolled panel of settings: it turns a control
// (a list, a knob) only once the operator has gone into that control with
// a click or the Tab key; over any other control it scrolls the panel, as
// it does over the panel's empty space. Without it, an operator who only
// meant to scroll through the settings changed whatever passed under the
// pointer (a bit rate that the next save kept, a recording level written
// to the card at once).
//
// Install(area) watches every widget inside the area's content as it is
// then, and lowers the focus policy of those that take focus from the
// wheel alone (Qt::WheelFocus, a combo box's default) to Qt::StrongFocus,
// so that the wheel never puts the operator into a control. Keys and
// clicks are untouched. A wheel over a control without focus goes to the
// area's viewport and is taken there, whether the panel moved or was
// already at its end. Widgets of other windows (a list's popup) are left
// alone. Call it again after adding controls to the content.
//
// Threads: main thread only, like the widgets it watches.

#include <QObject>

class QScrollArea;

namespace zt {

class TWheelNeedsFocus : public QObject {
    Q_OBJECT

public:
    // Watches the content of `area` (which owns the filter); returns the
    // filter, one per area however often it is called.
    static TWheelNeedsFocus* Install(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TWheelNeedsFocus(QScrollArea* area);

    QScrollArea* area_;
};

}  // namespace zt
