/*
 * Builds the ordered list of sound-settings programs to try, finds the first one installed on
 * PATH, and starts it detached through a double fork. The candidate list is the single source of
 * order for both FindSoundSettings and OpenSoundSettings, which also reports that list back. Each
 * program appears in the list only once.
 */
#include "mixer/SoundSettings.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <string>

namespace zt {

namespace {

// One desktop name from the table below, paired with the command that opens its sound settings.
struct DesktopSettings {
    const char* desktop;  // as it appears in XDG_CURRENT_DESKTOP
    SoundSettingsCommand command;
};

const std::vector<DesktopSettings>& KnownDesktops() {
    static const std::vector<DesktopSettings> list = {
        {"GNOME", {"gnome-control-center", {"sound"}}},
        {"Unity", {"gnome-control-center", {"sound"}}},
        {"KDE", {"systemsettings", {"kcm_pulseaudio"}}},
        {"X-Cinnamon", {"cinnamon-settings", {"sound"}}},
        {"MATE", {"mate-volume-control", {}}},
        {"LXQt", {"pavucontrol-qt", {}}},
        {"XFCE", {"xfce4-mixer", {}}},
    };
    return list;
}

}  // namespace

std::vector<SoundSettingsCommand> SoundSettingsCandidates(const QString& currentDesktop) {
    // pavucontrol always leads, ahead of any desktop's own program.
    std::vector<SoundSettingsCommand> candidates = {{"pavucontrol", {}}};
    // Candidates are told apart by program alone, so a program already present is never added
    // again, even with other arguments.
    auto add = [&](const SoundSettingsCommand& command) {
        for (const SoundSettingsCommand& c : candidates)
            if (c.program == command.program) return;
        candidates.push_back(command);
    };
    // The desktops named in XDG_CURRENT_DESKTOP come first, in their listed order. For
    // "ubuntu:GNOME", "ubuntu" matches nothing and "GNOME" adds gnome-control-center.
    for (const QString& name : currentDesktop.split(':', Qt::SkipEmptyParts))
        for (const DesktopSettings& known : KnownDesktops())
            if (name.compare(known.desktop, Qt::CaseInsensitive) == 0) add(known.command);
    // All known desktops follow as fallbacks. For "ubuntu:GNOME" the list becomes pavucontrol,
    // gnome-control-center, systemsettings, cinnamon-settings, mate-volume-control,
    // pavucontrol-qt, xfce4-mixer; Unity's entry is dropped as a duplicate.
    for (const DesktopSettings& known : KnownDesktops()) add(known.command);
    return candidates;
}

std::optional<SoundSettingsCommand> FindSoundSettings(const QString& currentDesktop) {
    // Taken by value so that the program can be replaced by its full path, which execv needs.
    for (SoundSettingsCommand command : SoundSettingsCandidates(currentDesktop)) {
        const QString path = QStandardPaths::findExecutable(command.program);
        if (path.isEmpty()) continue;
        command.program = path;
        return command;
    }
    return std::nullopt;
}

bool StartDetached(const SoundSettingsCommand& command) {
    // Everything the child needs is prepared before the fork: after it,
    // only async-signal-safe calls (this process has threads).
    std::vector<std::string> args = {command.program.toStdString()};
    for (const QString& a : command.arguments) args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Forked twice so that the program belongs to init, not to the
    // recorder: no zombie is left while the recorder runs for months.
    const pid_t first = ::fork();
    if (first < 0) return false;
    if (first == 0) {
        ::setsid();
        const pid_t second = ::fork();
        if (second == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(second < 0 ? 1 : 0);
    }
    // The first child exits with 0 once the second fork has succeeded. A success here therefore
    // means the program was launched, not that execv found it.
    int status = 0;
    // Retried while a signal interrupts the wait, so the first child is always reaped.
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SoundSettingsOpening OpenSoundSettings() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    SoundSettingsOpening opening;
    for (const SoundSettingsCommand& candidate : SoundSettingsCandidates(desktop))
        opening.lookedFor << candidate.program;
    opening.found = FindSoundSettings(desktop);
    opening.started = opening.found && StartDetached(*opening.found);
    return opening;
}

}  // namespace zt
