#pragma once
// The words for a command that did not reach its card, naming the card,
// the command and the cause: a command goes out now or never, and the
// operator must know which.

#include <QString>

#include "link/transmitter.h"

namespace qn {

// `what` names the command ("启动命令", "设定值", …), already translated.
// `routeUp`: the link the command needed was up when it was dropped (so a
// 1 s deadline missed means a crowded queue, not a missing link).
// Empty for kSent.
QString NotSentText(int card, const QString& what, Transmitter::Result r, bool routeUp);

}  // namespace qn
