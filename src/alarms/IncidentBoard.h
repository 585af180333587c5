#pragma once
// Failures of the recorder's repeated operations, told once per incident.
//
// An unattended recorder repeats the same operation (a segment's backup
// copy, a write, opening the card) many times a day; while it keeps failing
// for the same cause, one box per attempt would pile up on a screen nobody
// watches. An incident of one kind begins with the first failure of its
// operation and lasts until the operation succeeds again:
//
//   - the first failure shows one box that does not wait for a click
//     (Dialogs::ShowNotice); later failures of the open incident count and
//     keep its latest text, but show nothing;
//   - the next success heals it: its box closes itself and the incident
//     keeps when it began and how long it lasted;
//   - the incidents stay in the history (open ones, and healed ones) until
//     the operator acknowledges them (Acknowledge: a click on the window's
//     alarm line), which forgets the healed ones; open ones stay. Left
//     unacknowledged for months, the board keeps the newest kMaxHealed
//     healed incidents only.
//
// The board writes nothing to the event log: each caller logs every
// failure and the end of an incident in its own words (Succeed answers the
// length for that).
//
// Threads: main thread only (it shows and closes boxes).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Dialogs.h"

namespace zt {

namespace msg {
// The alarm line's entries: an open incident (since, what) and a healed one
// (since, until, how long, what).
inline constexpr int IncidentOpenLine = 29219;
inline constexpr int IncidentHealedLine = 29220;
}  // namespace msg

// The operations whose failures are incidents.
enum class IncidentKind {
    Capture,     // opening and running the sound card
    Write,       // writing the segment (a full drive)
    Rename,      // giving a finished segment its final name
    BackupCopy,  // copying a finished segment to the backup folder
    Export,      // handing a finished segment to the export
    AudioLoss,   // audio the card delivered too late (healed by a segment without loss)
};

struct Incident {
    IncidentKind kind = IncidentKind::Capture;
    std::string text;      // the latest failure, one line
    TDateTime since = 0;   // when it began (local time)
    double sinceMono = 0;  // the monotonic clock then
    bool healed = false;
    TDateTime until = 0;       // when it healed
    double lengthSeconds = 0;  // how long it lasted (monotonic), once healed
    int failures = 0;          // failures of the operation in this incident
    int notice = 0;            // its box while open
};

class IncidentBoard {
public:
    IncidentBoard() = default;
    // Boxes of incidents still open stay with the operator: the failure
    // has not healed.
    ~IncidentBoard() = default;
    IncidentBoard(const IncidentBoard&) = delete;
    IncidentBoard& operator=(const IncidentBoard&) = delete;

    // The operation of `kind` failed with `text`: an incident begins (its
    // box of `box` kind shown) unless one of this kind is open. Answers
    // whether this failure began one.
    bool Fail(IncidentKind kind, const std::string& text, DialogKind box = DialogKind::Error);
    // The operation of `kind` succeeded: an open incident of this kind
    // heals (its box closed). Answers its length in seconds, or nullopt
    // when none was open.
    std::optional<double> Succeed(IncidentKind kind);
    bool IsOpen(IncidentKind kind) const;

    // The incidents not acknowledged yet, oldest first.
    const std::vector<Incident>& History() const { return history_; }
    // The operator has seen them: healed incidents are forgotten.
    void Acknowledge();
    // One line per incident of the history for the alarm line, in the
    // current language; those `skip` answers true for are left out.
    std::vector<std::string> Lines(
        const std::function<bool(const Incident&)>& skip = nullptr) const;

    // Called after every change of the history.
    std::function<void()> OnChanged;

    // Healed incidents kept while nobody acknowledges them.
    static constexpr size_t kMaxHealed = 100;

private:
    Incident* OpenIncident(IncidentKind kind);
    void Changed();

    std::vector<Incident> history_;
};

// A length in seconds as the alarm line and the event log show it:
// "hh:nn:ss" (hours go past 24).
std::string IncidentLengthText(double seconds);

}  // namespace zt
