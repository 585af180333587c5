#include "settings/SaveSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/EventLog.h"
#include "platform/ResStrings.h"
#include "settings/ApplySettings.h"
#include "settings/PanelCheck.h"
#include "settings/SettingsFile.h"

namespace zt {

namespace {

// Blank as in the station-code rule: spaces, tabs and other control bytes.
bool IsBlankText(const std::string& text) {
    for (const unsigned char c : text) {
        if (c > ' ') return false;
    }
    return true;
}

// A value as a reader of cfg.ini takes it: without the spaces and tabs
// around it (SettingsFile.h).
std::string AsRead(const std::string& value) {
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// Sets the keys of the document and keeps, for the event log, each one
// whose value a reader of the file will find changed, in the order set.
class ChangeTracker {
public:
    explicit ChangeTracker(SettingsDocument& doc) : doc_(doc) {}

    void Set(const char* section, const char* key, const std::string& value) {
        const std::string before = AsRead(doc_.Get(section, key));
        doc_.Set(section, key, value);
        const std::string after = AsRead(value);
        if (after != before)
            changes_.push_back(FormatResString(msg::SettingChanged, {section, key, before, after}));
    }

    // "Configurações gravadas: [Geral] Local: "/a" → "/b"; ...", or that
    // nothing changed.
    std::string LogLine() const {
        if (changes_.empty()) return LoadResString(msg::SettingsSavedUnchanged);
        std::string joined;
        for (const std::string& change : changes_) joined += (joined.empty() ? "" : "; ") + change;
        return FormatResString(msg::SettingsSaved, {joined});
    }

private:
    SettingsDocument& doc_;
    std::vector<std::string> changes_;
};

}  // namespace

void SaveSettings(RecorderSettings& settings, const SettingsPanelValues& panel,
                  SettingsTarget& target, const SettingsSaveTexts& texts,
                  const std::string& exeDir) {
    // Nothing is written or applied while a value cannot work: a recording
    // folder that is not there would stop the recording at the next cut.
    if (const std::vector<std::string> problems = PanelValueProblems(panel); !problems.empty()) {
        std::string text = LoadResString(msg::SettingsNotSaved);
        for (const std::string& problem : problems) text += "\n" + problem;
        CurrentDialogs().Warning(text);
        return;
    }

    // 1. In memory. Kept in a copy until the file is written, so that a failed
    //    write leaves the running recorder on what cfg.ini still says.
    RecorderSettings updated = settings;
    updated.Formato = IntToStr(panel.cbFormatoIndex);
    updated.iIdioma = panel.cbIdiomasIndex;

    const std::string path = SettingsFilePath(exeDir);
    struct stat st {};
    const bool missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    // Rebuilding a deleted file from the defaults keeps the keys this save
    // does not write (MB Livres above all) from turning into empty texts.
    SettingsDocument doc =
        missing ? SettingsDocument::Defaults(exeDir) : SettingsDocument::ReadFile(path);
    ChangeTracker keys(doc);

    // 2.
    keys.Set("Gravacao", "Formato", IntToStr(panel.cbFormatoIndex));
    // A list left empty by a card that is missing says nothing about the
    // station's choice: the saved card and input stay for when it returns.
    if (panel.cbPlacasIndex >= 0) {
        keys.Set("Geral", "Placa", IntToStr(panel.cbPlacasIndex));
        keys.Set("Geral", "PlacaId", panel.cbPlacasIdentity);
    }
    keys.Set("Geral", "Local", panel.edLocal);
    if (panel.cbControleIndex >= 0 || panel.cbControleCount > 0)
        keys.Set("Geral", "Controle", IntToStr(panel.cbControleIndex));
    keys.Set("Geral", "AutoGravar", FlagText(panel.cbGravar));
    keys.Set("Geral", "Prioridade", FlagText(panel.cbPrioridade));

    // 3. An unticked backup keeps the folder it had, for the next time.
    if (panel.cbCopia) {
        keys.Set("Geral", "Copia", "S");
        keys.Set("Geral", "LocalCopia", panel.edLocalCopia);
    } else {
        keys.Set("Geral", "Copia", "N");
    }

    // 4. The station code names the export folders and files: the export is
    //    refused without one, but the rest of the save goes on.
    if (panel.cbCrowley && !IsBlankText(panel.edSigla)) {
        keys.Set("Geral", "Crowley", "S");
        keys.Set("Geral", "SiglaCrowley", panel.edSigla);
    } else {
        if (panel.cbCrowley) {
            CurrentDialogs().Information(texts.obrigatorioInformarSiglaEmissoraCrowley);
        }
        keys.Set("Geral", "Crowley", "N");
        keys.Set("Geral", "SiglaCrowley", "");
    }

    // 5.
    keys.Set("Geral", "DiasRec", panel.diasGravar);
    keys.Set("Geral", "TempoRec", panel.tempoGravar);
    keys.Set("System", "iIdioma", IntToStr(updated.iIdioma));

    // 6.
    doc.WriteFile(path);
    // Written: the event log keeps what the operator changed, and when.
    LogEvent(keys.LogLine());
    settings = updated;
    LoadSettings(settings, target, exeDir);
}

}  // namespace zt
