/*
 * Shows each Dialogs request as a Qt message box or folder dialog, titled with the application's
 * display name and parented to the active window. The blocking calls return once the box closes.
 * ShowNotice instead leaves a modeless box open and records it under a number, so that CloseNotice
 * can close it later.
 */
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zt {

namespace {
QWidget* Parent() {
    return QApplication::activeWindow();
}
QString Title() {
    return QApplication::applicationDisplayName();
}
// Messages joined with carriage returns alone (the update window's) break
// lines as they do in a message box that reads them as line ends.
QString Text(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}
}  // namespace

void QtDialogs::Information(const std::string& text) {
    QMessageBox::information(Parent(), Title(), Text(text));
}

void QtDialogs::Warning(const std::string& text) {
    QMessageBox::warning(Parent(), Title(), Text(text));
}

void QtDialogs::Error(const std::string& text) {
    QMessageBox::critical(Parent(), Title(), Text(text));
}

bool QtDialogs::Question(const std::string& text) {
    return QMessageBox::question(Parent(), Title(), Text(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtDialogs::ShowNotice(DialogKind kind, const std::string& text) {
    // Information and Warning keep their own icons; every other kind, Question included, gets the
    // critical icon.
    const QMessageBox::Icon icon = kind == DialogKind::Information ? QMessageBox::Information
                                   : kind == DialogKind::Warning   ? QMessageBox::Warning
                                                                   : QMessageBox::Critical;
    auto* box = new QMessageBox(icon, Title(), Text(text), QMessageBox::Ok);
    // The box deletes itself when it is closed, whether by the operator or through CloseNotice.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // Boxes the operator closed are forgotten as the next one opens.
    for (auto it = notices_.begin(); it != notices_.end();)
        it = it->second ? std::next(it) : notices_.erase(it);
    // The pre-increment makes the first number 1, so a notice shown here never answers 0, the
    // number CloseNotice ignores.
    notices_[++lastNotice_] = box;
    return lastNotice_;
}

void QtDialogs::CloseNotice(int notice) {
    const auto it = notices_.find(notice);
    if (it == notices_.end()) return;
    if (it->second) it->second->close();
    notices_.erase(it);
}

std::optional<std::string> QtDialogs::ChooseFolder(const std::string& start) {
    const QString folder =
        QFileDialog::getExistingDirectory(Parent(), Title(), QString::fromStdString(start));
    // The Qt dialog reports a cancel as an empty string, which becomes nullopt here.
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

}  // namespace zt
