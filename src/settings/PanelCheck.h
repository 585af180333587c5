#pragma once
// What "Gravar" checks before anything of the settings panel is written or
// applied: a value that cannot work never reaches cfg.ini nor the running
// recorder. A recording folder saved while recording is used at the next
// cut; one that does not exist, or in which no file can be created, would
// stop the recording there until someone noticed.
//
// Checked: the recording folder (Local) and, when the backup copy is on,
// its folder (LocalCopia): each must be an existing folder in which a file
// can be created (a probe file is created and removed); the days kept
// (DiasRec) and the segment length (TempoRec) as typed: whole numbers in
// the ranges cfg.ini accepts. The lists' choices (format, card, input,
// language) come from their lists and are not checked here.
//
// Threads: main thread (the panel's). The probe is one create and one
// remove in each folder.

#include <string>
#include <vector>

#include "settings/SaveSettings.h"

namespace zt {

// Why `folder` cannot hold the recordings: "" when it can, else the
// system's reason (strerror's text: no such folder, not a folder, read-only
// file system, permission denied, no space).
std::string FolderRefusal(const std::string& folder);

// One line per value the panel may not save, in the current language
// (numbered strings); empty when every value can be saved.
std::vector<std::string> PanelValueProblems(const SettingsPanelValues& panel);

}  // namespace zt
