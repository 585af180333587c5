#pragma once
// The program's event log: one line per event that an engineer may need to
// find later (audio that could not be recorded, a file that could not be
// copied), with its local date and time, appended to a text file and
// echoed on standard error. A message box tells the operator at the time;
// the log keeps the record after the box has been closed.
//
// The file is "ZeltaTresona.log" beside the executable (set by the program
// at start-up); with no file set, lines go to standard error only. A line
// that cannot be written to the file is still echoed; the log never raises.
//
// Size: a recorder that runs for years must not fill its disk with its own
// log. Before a line is appended to a file that has reached the limit
// (kEventLogRotateBytes, 10 MiB), the file is renamed to the same name with
// ".1" (replacing an older one) and the line begins a new file: at most two
// files, the current one and the one before it. When the rename fails the
// line is appended to the full file all the same, and when the new file
// cannot be made it goes to the one just renamed: no line is lost to the
// rotation.
//
// Threads: any thread. One mutex orders the lines and the rotation; the file
// is opened, appended to (O_APPEND) and closed per line, so another program
// may rotate or remove it at any time. Callers on the main thread log only
// rare events.

#include <cstdint>
#include <string>

namespace zt {

inline constexpr const char* kEventLogName = "ZeltaTresona.log";
// The size at which the log is rotated, and the suffix of the file kept.
inline constexpr uint64_t kEventLogRotateBytes = 10 * 1024 * 1024;
inline constexpr const char* kEventLogOldSuffix = ".1";

void SetEventLogPath(const std::string& path);
std::string EventLogPath();

// The size at which the log is rotated: kEventLogRotateBytes unless a test
// set another with SetEventLogLimitForTest (0 restores it).
uint64_t EventLogLimit();
void SetEventLogLimitForTest(uint64_t bytes);

// Appends "dd/MM/yyyy hh:nn:ss <text>" (line breaks in text become spaces).
void LogEvent(const std::string& text);

}  // namespace zt
