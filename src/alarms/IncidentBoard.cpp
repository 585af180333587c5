/*
 * Keeps every unacknowledged incident in one vector, oldest first, with at most one unhealed
 * incident per kind, found by a linear scan. Fail opens an incident or updates the open one.
 * Succeed heals it and trims old healed entries. Acknowledge drops every healed entry, and Lines
 * renders the history for the alarm line. Each call that changes the history, apart from a
 * repeated failure text, ends with OnChanged.
 */
#include "alarms/IncidentBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/Clock.h"
#include "platform/ResStrings.h"

namespace zt {

// The pointer points into history_, so it is valid only until the vector next grows or erases.
Incident* IncidentBoard::OpenIncident(IncidentKind kind) {
    for (Incident& incident : history_)
        if (incident.kind == kind && !incident.healed) return &incident;
    return nullptr;
}

bool IncidentBoard::IsOpen(IncidentKind kind) const {
    return std::any_of(history_.begin(), history_.end(), [kind](const Incident& incident) {
        return incident.kind == kind && !incident.healed;
    });
}

bool IncidentBoard::Fail(IncidentKind kind, const std::string& text, DialogKind box) {
    if (Incident* open = OpenIncident(kind)) {
        ++open->failures;
        // The same text again only raises the count: nothing visible changes, so OnChanged is not
        // called.
        if (open->text == text) return false;
        open->text = text;
        Changed();
        return false;
    }
    Clock& clock = CurrentClock();
    Incident incident;
    incident.kind = kind;
    incident.text = text;
    incident.since = clock.Now();
    incident.sinceMono = clock.MonotonicSeconds();
    incident.failures = 1;
    history_.push_back(incident);
    // Shown after it is on the board: a box's own event loop (a dialogs
    // implementation that waits) may already see the alarm line.
    const int notice = CurrentDialogs().ShowNotice(box, text);
    // Looked up again because the box's event loop may have run calls that changed the history. If
    // the incident healed meanwhile, no notice number is stored.
    if (Incident* open = OpenIncident(kind)) open->notice = notice;
    Changed();
    return true;
}

std::optional<double> IncidentBoard::Succeed(IncidentKind kind) {
    Incident* open = OpenIncident(kind);
    if (!open) return std::nullopt;
    Clock& clock = CurrentClock();
    open->healed = true;
    open->until = clock.Now();
    // Clamped at zero, so a monotonic reading earlier than sinceMono gives a length of 0 rather
    // than a negative one.
    open->lengthSeconds = std::max(0.0, clock.MonotonicSeconds() - open->sinceMono);
    const double length = open->lengthSeconds;
    // The number is zeroed so a healed incident holds no box.
    const int notice = std::exchange(open->notice, 0);
    CurrentDialogs().CloseNotice(notice);
    // The oldest healed incidents go first when too many wait.
    size_t healed = std::count_if(history_.begin(), history_.end(),
                                  [](const Incident& incident) { return incident.healed; });
    // Erases healed entries from the front, skipping open ones. For example, 101 healed against
    // kMaxHealed 100 removes only the oldest healed entry.
    for (auto it = history_.begin(); healed > kMaxHealed && it != history_.end();) {
        if (it->healed) {
            it = history_.erase(it);
            --healed;
        } else {
            ++it;
        }
    }
    Changed();
    return length;
}

void IncidentBoard::Acknowledge() {
    const auto healed = std::remove_if(history_.begin(), history_.end(),
                                       [](const Incident& incident) { return incident.healed; });
    // No healed entry means no change, so OnChanged is not called.
    if (healed == history_.end()) return;
    history_.erase(healed, history_.end());
    Changed();
}

std::vector<std::string> IncidentBoard::Lines(
    const std::function<bool(const Incident&)>& skip) const {
    std::vector<std::string> lines;
    for (const Incident& incident : history_) {
        if (skip && skip(incident)) continue;
        const std::string since = FormatDate(incident.since) + " " + FormatTime(incident.since);
        if (incident.healed)
            lines.push_back(
                FormatResString(msg::IncidentHealedLine,
                                {since, FormatTime(incident.until),
                                 IncidentLengthText(incident.lengthSeconds), incident.text}));
        else
            lines.push_back(FormatResString(msg::IncidentOpenLine, {since, incident.text}));
    }
    return lines;
}

void IncidentBoard::Changed() {
    if (OnChanged) OnChanged();
}

std::string IncidentLengthText(double seconds) {
    // Rounded to whole seconds, with negatives treated as 0. For example, 90061.4 gives 90061,
    // which becomes "25:01:01".
    const long long total = std::llround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

}  // namespace zt
