/*
 * Appends each record to the log file, which is opened and closed for every record, and numbers
 * notices so that a later close can log their text.
 */
#include "app/DialogLog.h"

#include <cstdio>

namespace zt {

void DialogLog::Write(const char* kind, const std::string& text) {
    std::FILE* file = std::fopen(path_.c_str(), "ab");
    // A file that cannot be opened drops the record silently.
    if (!file) return;
    std::string record = std::string(kind) + "\t" + text;
    record.push_back('\0');
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
}

int DialogLog::ShowNotice(DialogKind kind, const std::string& text) {
    Dialogs::ShowNotice(kind, text);
    notices_[++lastNotice_] = text;
    return lastNotice_;
}

void DialogLog::CloseNotice(int notice) {
    const auto it = notices_.find(notice);
    // Unknown numbers, including 0 and ones already closed, write nothing.
    if (it == notices_.end()) return;
    Write("Closed", it->second);
    notices_.erase(it);
}

}  // namespace zt
