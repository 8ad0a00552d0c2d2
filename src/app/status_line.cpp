/*
 * Shows one text at a time on a label and remembers the standing topics beneath it. Show stamps
 * the time and Display paints; Clear falls back to the newest standing text still held.
 */
#include "app/status_line.h"

#include <QLabel>
#include <QTime>

namespace qn {

namespace {

bool Stands(StatusLine::Topic t) {
    return t == StatusLine::Topic::kStop || t == StatusLine::Topic::kRefresh ||
           t == StatusLine::Topic::kBacklog;
}

}  // namespace

void StatusLine::Show(Topic topic, const QString& text, bool alarm) {
    const QString shown = QStringLiteral("%1  %2").arg(
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text);
    if (Stands(topic)) {
        // Dropping the topic's old entry first keeps one per topic, with the newest at the back.
        std::erase_if(standing_, [&](const Standing& s) { return s.topic == topic; });
        standing_.push_back({topic, shown, alarm});
    }
    Display(topic, shown, alarm);
}

void StatusLine::Display(Topic topic, const QString& shown, bool alarm) {
    topic_ = topic;
    label_.setText(shown);
    label_.setToolTip(label_.text());
    QPalette p = label_.palette();
    // The normal colour comes from the parent, because the label's own palette may still hold an
    // earlier alarm's red.
    p.setColor(QPalette::WindowText,
               alarm ? QColor(0xFF, 0x00, 0x00)
                     : label_.parentWidget()->palette().color(QPalette::WindowText));
    label_.setPalette(p);
    QFont f = label_.font();
    f.setBold(alarm);
    label_.setFont(f);
}

void StatusLine::Clear(Topic topic) {
    std::erase_if(standing_, [&](const Standing& s) { return s.topic == topic; });
    if (topic != topic_ || topic == Topic::kNone) return;
    if (!standing_.empty()) {
        // A stop alarm covered by a command's text returns here with its original time.
        const Standing& s = standing_.back();
        Display(s.topic, s.shown, s.alarm);
        return;
    }
    topic_ = Topic::kNone;
    label_.clear();
    label_.setToolTip({});
}

}  // namespace qn
