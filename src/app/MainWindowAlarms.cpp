// The main window's alarm line and the tray's alarm.

#include <QLabel>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "platform/ResStrings.h"

namespace zt {

void TFrmGravar::ShowRecordingAlarm(const std::string& why) {
    tray_->ShowAlarm(QString::fromStdString(why));
    RefreshAlarmLine();
}

void TFrmGravar::RefreshAlarmLine() {
    if (!LAlarme || !session_) return;
    const std::string& alarm = session_->Alarm();
    std::vector<std::string> lines;
    if (!alarm.empty())
        lines.push_back(alarm);
    else if (stoppedByOperator_ && !session_->RecordingWanted())
        lines.push_back(LoadResString(msg::NotRecordingStopped));
    // An open capture or write incident is what the session's alarm says
    // already.
    const IncidentBoard& incidents = session_->Incidents();
    const std::vector<std::string> history = incidents.Lines([&](const Incident& incident) {
        return !incident.healed && !alarm.empty() &&
               (incident.kind == IncidentKind::Capture || incident.kind == IncidentKind::Write);
    });
    const bool healed = std::any_of(incidents.History().begin(), incidents.History().end(),
                                    [](const Incident& incident) { return incident.healed; });
    const std::string hint = healed ? LoadResString(msg::AcknowledgeIncidents) : std::string();

    const auto join = [](const std::vector<std::string>& parts) {
        QString text;
        for (const std::string& part : parts) {
            if (part.empty()) continue;
            if (!text.isEmpty()) text += '\n';
            text += QString::fromStdString(part);
        }
        return text;
    };
    // The whole history is in the tip; the line itself keeps to its place:
    // the alarm, the newest incidents that fit, how many older ones it left
    // out, and the hint.
    std::vector<std::string> all = lines;
    all.insert(all.end(), history.begin(), history.end());
    all.push_back(hint);
    const QString full = join(all);
    QString text = full;
    // The style's padding (3 px each side) is left out as well.
    const QRect room = LAlarme->contentsRect().adjusted(3, 3, -3, -3);
    const auto fits = [&](const QString& candidate) {
        const QRect needed = LAlarme->fontMetrics().boundingRect(
            QRect(0, 0, std::max(1, room.width()), 0), int(LAlarme->alignment()) | Qt::TextWordWrap,
            candidate);
        return needed.height() <= room.height();
    };
    for (size_t left = 1; left < history.size() && !fits(text); ++left) {
        std::vector<std::string> shown = lines;
        shown.push_back(FormatResString(msg::EarlierIncidents, {std::to_string(left)}));
        shown.insert(shown.end(), history.begin() + left, history.end());
        shown.push_back(hint);
        text = join(shown);
    }
    LAlarme->setText(text);
    LAlarme->setToolTip(full);
    LAlarme->setVisible(!text.isEmpty());
}

void TFrmGravar::AcknowledgeAlarms() {
    session_->Incidents().Acknowledge();
    RefreshAlarmLine();
}

}  // namespace zt
