#pragma once
// Qt's own texts in the program's language. Qt draws some texts itself: the
// standard buttons of every message box and button box (Yes, No, OK,
// Cancel), the folder chooser. They are Qt's English unless Qt's catalogue
// for the language, "qtbase_<language>.qm" in Qt's translations folder
// (QLibraryInfo::TranslationsPath; Debian's qt6-translations-l10n), is
// installed on the application as a translator. The program keeps at most
// one installed: choosing a language replaces it.
//
// A catalogue is looked up by the language's locale with fallbacks, most
// specific first: "pt-BR" finds qtbase_pt_BR.qm, else qtbase_pt.qm. A
// language Qt has no catalogue for keeps Qt's English texts: nothing is
// shown, and the event log says so once per language and run (English
// needs none, so it is never reported).
//
// Threads: main thread only. Translators belong to the application object,
// and installing or removing one sends every widget a LanguageChange event.

#include <cstdint>
#include <string>

namespace zt {

class QtCatalogue {
public:
    // Installs Qt's catalogue for the Windows language identifier `lcid`
    // (LocaleTagOf) in place of the one installed before. True when one is
    // installed; false when Qt has none for the language, the identifier is
    // unknown or there is no application object (Qt's English texts then).
    static bool Use(int32_t lcid);
    // The same for a locale tag ("pt-BR", "es").
    static bool UseLocale(const std::string& tag);
    // Removes the installed catalogue: Qt's English texts again.
    static void Remove();
    // The file of the installed catalogue; empty when none is installed.
    static std::string InstalledFile();

    // Where catalogues are looked for: Qt's translations folder, or
    // `folder` while it is not empty (tests standing in for Qt's folder).
    static void SetFolderOverride(const std::string& folder);
    static std::string Folder();
};

}  // namespace zt
