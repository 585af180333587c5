#pragma once
// The message boxes and the folder chooser of the running program.
// Threads: main thread only (Qt widgets).

#include <QPointer>
#include <map>

#include "platform/Dialogs.h"

class QMessageBox;

namespace zt {

class QtDialogs final : public Dialogs {
public:
    void Information(const std::string& text) override;
    void Warning(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Question(const std::string& text) override;
    std::optional<std::string> ChooseFolder(const std::string& start) override;
    // A box of its own, not modal and without a parent (the window may be
    // hidden in the tray), deleted when closed.
    int ShowNotice(DialogKind kind, const std::string& text) override;
    void CloseNotice(int notice) override;

private:
    std::map<int, QPointer<QMessageBox>> notices_;
    int lastNotice_ = 0;
};

}  // namespace zt
