/*
 * Queues one stop command per card and merges the separate outcomes into a single report. Run
 * gives the callbacks of one press a shared record; the callback that brings its count to zero
 * sorts the cards into sent and missed and hands both lists to the report function. AllStopText
 * words those same two lists for display.
 */
#include "commands/all_stop.h"

#include <QCoreApplication>
#include <array>
#include <memory>

#include "catalogue/catalogue.h"
#include "link/frames.h"

namespace qn {
namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AllStop)
};

QString Cards(const std::vector<int>& cards) {
    QStringList names;
    for (const int c : cards) names << Text::tr("卡%1").arg(c);
    return names.join(Text::tr("、"));
}

}  // namespace

AllStop::AllStop(Transmitter& transmitter, Report report, QObject* parent)
    : QObject(parent), tx_(&transmitter), report_(std::move(report)) {}

void AllStop::Run() {
    if (!tx_) return;
    // One transmission per card, so that each card's outcome is its own; a
    // press while the last one's stops still wait shares them.
    struct Press {
        std::array<Transmitter::Result, kCardCount> results{};
        int outstanding = kCardCount;
    };
    // The callbacks own the record together, so it outlives Run, and a second press counts down
    // its own.
    auto press = std::make_shared<Press>();
    for (int card = 1; card <= kCardCount; ++card) {
        tx_->Command(
            static_cast<std::uint8_t>(card), fc::kRunStop, fc::kStop, 0, 0, 0, this,
            [this, press, card](Transmitter::Result r) {
                press->results[static_cast<std::size_t>(card - 1)] = r;
                if (--press->outstanding > 0) return;
                std::vector<int> sent;
                std::vector<int> missed;
                // Going by card number, not by arrival, keeps both lists in card order; any result
                // but kSent counts as missed.
                for (int c = 1; c <= kCardCount; ++c) {
                    const bool ok = press->results[static_cast<std::size_t>(c - 1)] ==
                                    Transmitter::Result::kSent;
                    (ok ? sent : missed).push_back(c);
                }
                if (report_) report_(sent, missed);
            },
            Transmitter::Route::kEveryOpen);
    }
}

QString AllStopText(const std::vector<int>& sent, const std::vector<int>& missed) {
    if (missed.empty()) return Text::tr("全部停止：停止命令已发往%1").arg(Cards(sent));
    const QString why = Text::tr("（没有可用的链路，请检查连接）");
    if (sent.empty()) return Text::tr("全部停止：%1 未能送达%2").arg(Cards(missed), why);
    // Sent {1, 2} and missed {3, 4} name 卡1、卡2 first, then 卡3、卡4 with the reason.
    return Text::tr("全部停止：停止命令已发往%1；%2 未能送达%3")
        .arg(Cards(sent), Cards(missed), why);
}

}  // namespace qn
