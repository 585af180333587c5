/*
 * Reads the operator's saved language and makes it current before any window exists.
 * SavedLanguageIndex reads the index from the settings file without creating that file.
 * LoadSavedLanguage lists the language file's identifiers in file order and maps the index onto
 * that list. It then loads that language, or falls back to the built-in texts, and points Qt's
 * catalogue at the result. AlreadyRunningText formats its message in whatever language is current
 * when it is called.
 */
#include "app/SavedLanguage.h"

#include <filesystem>
#include <vector>

#include "lang/Lcf.h"
#include "lang/QtCatalogue.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/ResStrings.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsFile.h"

namespace zt {

int SavedLanguageIndex() {
    const std::string path = SettingsFilePath();
    std::error_code ec;
    // The error_code overload makes a filesystem failure read as "no file" instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return -1;
    try {
        return StrToIntDef(SettingsDocument::ReadFile(path).Get("System", "iIdioma"), -1);
    } catch (const Exception&) {
        return -1;
    }
}

int32_t LoadSavedLanguage() {
    int32_t chosen = 0;
    try {
        const std::string file = LanguageFilePath();
        std::vector<int32_t> listed;
        const bool hasPortuguese = LoadLanguage(
                                       file, kBuiltInLanguage,
                                       [&listed](int32_t lcid, void*) {
                                           listed.push_back(lcid);
                                           return 1;
                                       },
                                       nullptr) == 1;
        // As the main window chooses: Portuguese when nothing is saved,
        // nothing for a saved index beyond the list.
        const int index = SavedLanguageIndex();
        if (index < 0)
            chosen = hasPortuguese ? kBuiltInLanguage : 0;
        else if (index < static_cast<int>(listed.size()))
            chosen = listed[index];
        // With the list [1046, 1033], index 1 picks 1033. If its second load does not return 1,
        // chosen drops to 0 and the built-in texts stay.
        if (chosen != 0 && LoadLanguage(file, chosen, {}, nullptr) != 1) chosen = 0;
    } catch (...) {
        // A language file that cannot be read leaves the built-in texts.
        chosen = 0;
    }
    if (chosen == 0) UnloadLanguage();
    QtCatalogue::Use(chosen ? chosen : kBuiltInLanguage);
    return chosen;
}

std::string AlreadyRunningText() {
    return FormatResString(msg::AlreadyRunning, {kApplicationTitle});
}

}  // namespace zt
