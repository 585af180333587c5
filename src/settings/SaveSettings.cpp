#include "settings/SaveSettings.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/Convert.h"
#include "platform/Dialogs.h"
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

    // 2.
    doc.Set("Gravacao", "Formato", IntToStr(panel.cbFormatoIndex));
    // A list left empty by a card that is missing says nothing about the
    // station's choice: the saved card and input stay for when it returns.
    if (panel.cbPlacasIndex >= 0) {
        doc.Set("Geral", "Placa", IntToStr(panel.cbPlacasIndex));
        doc.Set("Geral", "PlacaId", panel.cbPlacasIdentity);
    }
    doc.Set("Geral", "Local", panel.edLocal);
    if (panel.cbControleIndex >= 0 || panel.cbControleCount > 0)
        doc.Set("Geral", "Controle", IntToStr(panel.cbControleIndex));
    doc.Set("Geral", "AutoGravar", FlagText(panel.cbGravar));
    doc.Set("Geral", "Prioridade", FlagText(panel.cbPrioridade));

    // 3. An unticked backup keeps the folder it had, for the next time.
    if (panel.cbCopia) {
        doc.Set("Geral", "Copia", "S");
        doc.Set("Geral", "LocalCopia", panel.edLocalCopia);
    } else {
        doc.Set("Geral", "Copia", "N");
    }

    // 4. The station code names the export folders and files: the export is
    //    refused without one, but the rest of the save goes on.
    if (panel.cbCrowley && !IsBlankText(panel.edSigla)) {
        doc.Set("Geral", "Crowley", "S");
        doc.Set("Geral", "SiglaCrowley", panel.edSigla);
    } else {
        if (panel.cbCrowley) {
            CurrentDialogs().Information(texts.obrigatorioInformarSiglaEmissoraCrowley);
        }
        doc.Set("Geral", "Crowley", "N");
        doc.Set("Geral", "SiglaCrowley", "");
    }

    // 5.
    doc.Set("Geral", "DiasRec", panel.diasGravar);
    doc.Set("Geral", "TempoRec", panel.tempoGravar);
    doc.Set("System", "iIdioma", IntToStr(updated.iIdioma));

    // 6.
    doc.WriteFile(path);
    settings = updated;
    LoadSettings(settings, target, exeDir);
}

}  // namespace zt
