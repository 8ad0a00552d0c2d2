#include "app/status_line.h"

#include <QLabel>
#include <QTime>

namespace qn {

void StatusLine::Show(Topic topic, const QString& text, bool alarm) {
    topic_ = topic;
    label_.setText(QStringLiteral("%1  %2").arg(
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text));
    label_.setToolTip(label_.text());
    QPalette p = label_.palette();
    p.setColor(QPalette::WindowText,
               alarm ? QColor(0xFF, 0x00, 0x00)
                     : label_.parentWidget()->palette().color(QPalette::WindowText));
    label_.setPalette(p);
    QFont f = label_.font();
    f.setBold(alarm);
    label_.setFont(f);
}

void StatusLine::Clear(Topic topic) {
    if (topic != topic_ || topic == Topic::kNone) return;
    topic_ = Topic::kNone;
    label_.clear();
    label_.setToolTip({});
}

}  // namespace qn
