/*
 * Checks the settings panel's values before they are saved. Each folder is tested by really
 * creating and removing a probe file, and DiasRec and TempoRec must be whole numbers in range; two
 * lambdas add one translated line per failure to a shared list.
 */
#include "settings/PanelCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/Convert.h"
#include "platform/ResStrings.h"
#include "settings/ApplySettings.h"

namespace zt {

std::string FolderRefusal(const std::string& folder) {
    // An empty path reports ENOENT's text, so a blank field reads as a missing folder.
    if (folder.empty()) return std::strerror(ENOENT);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    // Only a file actually created tells: permissions say nothing of a
    // read-only mount, a full drive or a network share that refuses.
    std::string probe = folder + (folder.back() == '/' ? "" : "/") + ".zt-probe-XXXXXX";
    // mkstemp fills in the XXXXXX itself and creates the file exclusively, so no existing file is
    // overwritten.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::vector<std::string> PanelValueProblems(const SettingsPanelValues& panel) {
    std::vector<std::string> problems;
    auto folder = [&](const std::string& path) {
        if (const std::string why = FolderRefusal(path); !why.empty())
            problems.push_back(FormatResString(msg::FolderUnusable, {path, why}));
    };
    folder(panel.edLocal);
    if (panel.cbCopia) folder(panel.edLocalCopia);
    auto number = [&](const char* key, const std::string& text, int32_t min, int32_t max) {
        const std::optional<int32_t> value = TryStrToInt(text);
        // Text that is not a number fails like an out-of-range value, e.g. "abc" or "-5".
        if (!value || *value < min || *value > max)
            problems.push_back(
                FormatResString(msg::ValueOutOfRange, {text, key, IntToStr(min), IntToStr(max)}));
    };
    number("DiasRec", panel.diasGravar, 0, std::numeric_limits<int32_t>::max());
    // The same upper bound that SegmentIntervalMs enforces when the value is applied.
    number("TempoRec", panel.tempoGravar, 0, kMaxSegmentMinutes);
    return problems;
}

}  // namespace zt
