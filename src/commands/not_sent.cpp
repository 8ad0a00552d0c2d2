/*
 * Picks one translated sentence for the operator from the result of a send attempt, filling in the
 * card number and the command's name.
 */
#include "commands/not_sent.h"

#include <QCoreApplication>

namespace qn {
namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(NotSent)
};

}  // namespace

QString NotSentText(int card, const QString& what, Transmitter::Result r, bool routeUp) {
    switch (r) {
        case Transmitter::Result::kSent:
            return {};
        case Transmitter::Result::kNoLink:
            // The card goes in first: being a number, it brings no % marker that the second arg
            // could fill by mistake.
            return Text::tr("未选择链路：卡%1 %2未发送（请在“软件设置”中选择串口或网络）")
                .arg(card)
                .arg(what);
        case Transmitter::Result::kExpired:
            if (routeUp) {
                return Text::tr("发送队列繁忙：卡%1 %2未在 1 秒内发出，已取消").arg(card).arg(what);
            }
            return Text::tr("链路未连接：卡%1 %2未发送").arg(card).arg(what);
        case Transmitter::Result::kAbandoned:
            return Text::tr("卡%1 的%2未发出：随后的停止命令优先").arg(card).arg(what);
        case Transmitter::Result::kFailed:
            // Shares the closing return, which also keeps a value outside the listed results from
            // ending without a text.
            break;
    }
    return Text::tr("链路不可用：卡%1 %2未发送").arg(card).arg(what);
}

}  // namespace qn
