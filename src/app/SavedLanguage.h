#pragma once
// The language the operator saved, for what the program shows before its
// main window exists: a second start's message is shown by a process that
// never makes a window, yet it should speak the station's language, Qt's
// buttons included. The main window loads the languages itself
// (TFrmGravar::LoadLanguages); these functions read the same choice the same
// way, without the window.
//
// Threads: main thread only (the current language and Qt's translators).

#include <cstdint>
#include <string>

namespace zt {

// The language of the built-in texts: Brazilian Portuguese.
inline constexpr int32_t kBuiltInLanguage = 1046;

namespace msg {
// A second start while the program runs (the application title).
inline constexpr int AlreadyRunning = 29130;
}  // namespace msg

// The language index saved in cfg.ini beside the executable ([System]
// iIdioma), read without creating or rewriting the file; -1 when there is
// none (no file, no key, not a number, a file that cannot be read).
int SavedLanguageIndex();

// Loads the language saved in cfg.ini beside the executable ([System]
// iIdioma: its index in the language file's list, in the file's order, as
// the main window lists them) as the current language, and Qt's catalogue
// for it. cfg.ini is only read: a missing one stays missing. No choice saved
// (or no cfg.ini, or one that cannot be read) means Portuguese, as a first
// start chooses; a choice beyond the list, or no language file (or one that
// cannot be read), leaves the built-in texts, and Qt's catalogue is then
// Portuguese too. Raises nothing. Returns the identifier of the language
// loaded, 0 when none is.
int32_t LoadSavedLanguage();

// The message a second start shows, in the current language.
std::string AlreadyRunningText();

}  // namespace zt
