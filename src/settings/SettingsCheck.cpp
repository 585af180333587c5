/*
 * Checks the settings read from cfg.ini against two tables, numeric keys with inclusive ranges and
 * yes/no flags, plus the recording folder. Each unusable value is replaced in memory by what
 * DefaultSettings gives for the same folder, and the replacement is recorded. SettingsProblemsText
 * turns that record into one localized report. Problems appear in check order: the numeric keys in
 * table order, then Local, then the flags.
 */
#include "settings/SettingsCheck.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/Convert.h"
#include "platform/ResStrings.h"
#include "settings/ApplySettings.h"
#include "settings/SettingsFile.h"

namespace zt {

namespace {

// One numeric key: where it sits in the file, the RecorderSettings member holding its text, and
// the inclusive range its parsed value must fall in.
struct NumberKey {
    const char* section;
    const char* key;
    std::string RecorderSettings::*field;
    int64_t min, max;
    bool panelWrites = true;  // false: only cfg.ini holds it
};

// The largest value TryStrToInt can return, so a max of kIntMax limits a key only to what parses.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

const NumberKey kNumbers[] = {
    {"Gravacao", "Formato", &RecorderSettings::Formato, 0, 13},
    {"Geral", "Placa", &RecorderSettings::Placa, -1, kIntMax},
    {"Geral", "MB Livres", &RecorderSettings::MBLivres, 0, kIntMax, false},
    {"Geral", "DiasRec", &RecorderSettings::DiasRec, 0, kIntMax},
    {"Geral", "TempoRec", &RecorderSettings::TempoRec, 0, kMaxSegmentMinutes},
    {"Geral", "Controle", &RecorderSettings::Controle, -1, kIntMax},
};

struct FlagKey {
    const char* key;
    std::string RecorderSettings::*field;
};

// Flags are checked only for being empty; any non-empty text is kept as it is.
const FlagKey kFlags[] = {
    {"AutoGravar", &RecorderSettings::AutoGravar},
    {"Copia", &RecorderSettings::Copia},
    {"Prioridade", &RecorderSettings::Prioridade},
    {"Crowley", &RecorderSettings::Crowley},
};

}  // namespace

std::vector<SettingsProblem> RepairSettings(RecorderSettings& settings, const std::string& exeDir) {
    const RecorderSettings defaults = DefaultSettings(exeDir);
    std::vector<SettingsProblem> problems;
    // Records the value as read beside its default before overwriting it, so the problem shows the
    // bad text rather than the repaired one.
    auto replace = [&](const char* section, const char* key, std::string RecorderSettings::*field,
                       bool panelWrites = true) {
        problems.push_back({section, key, settings.*field, defaults.*field, panelWrites});
        settings.*field = defaults.*field;
    };
    for (const NumberKey& k : kNumbers) {
        // Text that does not parse as a 32-bit integer fails like an out-of-range number. For
        // example DiasRec "-5" parses but is below 0, so it becomes "30" and the problem reads
        // Geral, DiasRec, "-5", "30".
        const std::optional<int32_t> value = TryStrToInt(settings.*k.field);
        if (!value || *value < k.min || *value > k.max)
            replace(k.section, k.key, k.field, k.panelWrites);
    }
    if (settings.Local.empty()) replace("Geral", "Local", &RecorderSettings::Local);
    for (const FlagKey& k : kFlags)
        if ((settings.*k.field).empty()) replace("Geral", k.key, k.field);
    return problems;
}

std::string SettingsProblemsText(const std::string& path,
                                 const std::vector<SettingsProblem>& problems) {
    std::string text = FormatResString(msg::InvalidSettings, {path});
    // One line per problem after the heading, in the order the problems were found.
    for (const SettingsProblem& p : problems) {
        text += "\n";
        // A key the panel rewrites gets the message that its default lasts until the next save;
        // any other key gets the message naming the key and file to edit, which takes the key and
        // the path a second time.
        text += p.panelWrites ? FormatResString(msg::InvalidSettingUntilSaved,
                                                {p.section, p.key, p.value, p.used})
                              : FormatResString(msg::InvalidSettingEditFile,
                                                {p.section, p.key, p.value, p.used, p.key, path});
    }
    return text;
}

}  // namespace zt
