// The running program's notice boxes: shown without waiting for a click (the
// recorder goes on meanwhile), closed by the program when their failure has
// healed, and forgotten when the operator closed them first.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <string>
#include <vector>

#include "platform/ui/QtDialogs.h"

namespace zt {
namespace {

std::vector<QMessageBox*> VisibleBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

TEST(NoticeBoxTest, ANoticeWaitsForNoClickAndClosesWhenAsked) {
    QtDialogs dialogs;
    const int copy = dialogs.ShowNotice(DialogKind::Error, "copy failed\r\nsecond line");
    const int card = dialogs.ShowNotice(DialogKind::Warning, "no card");
    EXPECT_NE(copy, 0);
    EXPECT_NE(card, copy);
    // Returned at once: both are up, neither modal.
    std::vector<QMessageBox*> boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (QMessageBox* box : boxes) EXPECT_EQ(box->windowModality(), Qt::NonModal);
    QMessageBox* copyBox = boxes[0]->text() == "copy failed\nsecond line" ? boxes[0] : boxes[1];
    EXPECT_EQ(copyBox->text(), "copy failed\nsecond line");
    EXPECT_EQ(copyBox->icon(), QMessageBox::Critical);

    dialogs.CloseNotice(copy);
    boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), "no card");
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Warning);

    // The operator closes the other; the program's later close, of it or
    // of a number never given, does nothing.
    boxes[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(VisibleBoxes().empty());
    dialogs.CloseNotice(card);
    dialogs.CloseNotice(copy);
    dialogs.CloseNotice(0);
    dialogs.CloseNotice(999);
    EXPECT_TRUE(VisibleBoxes().empty());
}

}  // namespace
}  // namespace zt
