#pragma once
// "全部停止": the stop frame to each of the four cards, on every link that
// is up, whichever is selected, ahead of everything waiting to go out. No
// box on its way: the outcome is one line for the window's status line.
//
// "At once" is at the transmitter's next 80 ms slot, ahead of every frame
// waiting (the link is not known to take frames closer together): card 1's
// stop goes at once when nothing is being paced, card 4's 240 ms after it.
// A link that is down is neither opened nor waited for: a stop that would
// go out seconds later is no stop. With no link up, or when a write fails,
// the cards whose frame no link took are the ones it could not reach.
// Frames carry no acknowledgement: "reached" means handed to a link.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "link/transmitter.h"

namespace qn {

class AllStop final : public QObject {
    Q_OBJECT
  public:
    // The cards whose stop went out and those it could not reach, in card
    // order, once all four have their outcome.
    using Report =
        std::function<void(const std::vector<int>& sent, const std::vector<int>& missed)>;

    AllStop(Transmitter& transmitter, Report report, QObject* parent = nullptr);

    void Run();

  private:
    QPointer<Transmitter> tx_;
    Report report_;
};

// The status line's words for one press, e.g. "全部停止：停止命令已发往卡1、卡2、
// 卡3、卡4" or "全部停止：卡3、卡4 未能送达（没有可用的链路）".
QString AllStopText(const std::vector<int>& sent, const std::vector<int>& missed);

}  // namespace qn
