#include "app/link_health_view.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <memory>

namespace qn {

namespace {

const QColor kNoAnswer(0xFF, 0x00, 0x00);

}  // namespace

LinkHealthView::LinkHealthView(std::array<QLabel*, 4> labels, Refreshed refreshed, char sep,
                               Clock clock, QObject* parent)
    : QObject(parent), labels_(labels), refreshed_(std::move(refreshed)), sep_(sep) {
    if (clock) {
        clock_ = std::move(clock);
    } else {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        clock_ = [steady] { return steady->elapsed(); };
    }
    timer_ = new QTimer(this);
    timer_->setInterval(kUpdateMs);
    connect(timer_, &QTimer::timeout, this, &LinkHealthView::Update);
    timer_->start();
    Update();
}

void LinkHealthView::Asked(int card) {
    health_.Asked(card, clock_());
}

void LinkHealthView::Heard(const std::vector<RecordUpdate>& updates) {
    health_.Heard(updates, clock_());
}

void LinkHealthView::Update() {
    const std::int64_t now = clock_();
    for (int card = 1; card <= 4; ++card) {
        QLabel* label = labels_[static_cast<std::size_t>(card - 1)];
        if (!label) continue;
        health_.SetRefreshed(card, refreshed_ && refreshed_(card), now);
        const CardHealth h = health_.State(card, now);
        label->setText(QString::fromStdString(HealthLines(h, sep_)));
        label->setToolTip(QString::fromStdString(HealthText(h, sep_)));
        QPalette p = label->palette();
        p.setColor(
            QPalette::WindowText,
            h.noAnswer ? kNoAnswer : label->parentWidget()->palette().color(QPalette::WindowText));
        label->setPalette(p);
        QFont f = label->font();
        f.setBold(h.noAnswer);
        label->setFont(f);
    }
}

}  // namespace qn
