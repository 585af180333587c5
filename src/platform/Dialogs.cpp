/*
 * Supplies a stderr fallback that prints each message, answers every question No and cancels every
 * folder choice, a global pointer to the installed dialogs, and ShowNotice, which maps a kind to
 * one call.
 */
#include "platform/Dialogs.h"

#include <cstdio>

namespace zt {

namespace {

class StderrDialogs final : public Dialogs {
public:
    void Information(const std::string& text) override { Print("information", text); }
    void Warning(const std::string& text) override { Print("warning", text); }
    void Error(const std::string& text) override { Print("error", text); }
    bool Question(const std::string& text) override {
        Print("question (answered No)", text);
        return false;
    }
    std::optional<std::string> ChooseFolder(const std::string& start) override {
        Print("folder chooser (cancelled)", start);
        return std::nullopt;
    }

private:
    static void Print(const char* kind, const std::string& text) {
        std::fprintf(stderr, "Zelta Tresona %s: %s\n", kind, text.c_str());
    }
};

StderrDialogs g_fallback;
Dialogs* g_current = nullptr;

}  // namespace

// Question goes to Error, so a question asked here is shown as an error and gets no answer; the
// result is always 0.
int Dialogs::ShowNotice(DialogKind kind, const std::string& text) {
    switch (kind) {
        case DialogKind::Information:
            Information(text);
            break;
        case DialogKind::Warning:
            Warning(text);
            break;
        case DialogKind::Error:
        case DialogKind::Question:
            Error(text);
            break;
    }
    return 0;
}

Dialogs& CurrentDialogs() {
    // When none is installed, or after SetDialogs(nullptr), calls go to the stderr fallback.
    return g_current ? *g_current : g_fallback;
}

// Returns the previous pointer so a caller can put it back; the pointer is stored, not owned.
Dialogs* SetDialogs(Dialogs* dialogs) {
    Dialogs* previous = g_current;
    g_current = dialogs;
    return previous;
}

}  // namespace zt
