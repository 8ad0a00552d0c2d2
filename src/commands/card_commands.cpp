#include "commands/card_commands.h"

#include <QCoreApplication>
#include <QString>

#include "catalogue/catalogue.h"
#include "commands/live_refresh.h"
#include "commands/not_sent.h"
#include "commands/parameter_scan.h"
#include "link/frames.h"
#include "operator/prompter.h"

namespace qn {
namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(CardCommands)
};

const char* const kCommandFailed = QT_TRANSLATE_NOOP("CardCommands", "命令发送失败！");

}  // namespace

CardCommands::CardCommands(Transmitter& transmitter, Catalogue& catalogue, Prompter& prompter,
                           LiveRefresh& refresh, Hooks hooks, char decimalSeparator,
                           QObject* parent)
    : QObject(parent),
      tx_(&transmitter),
      catalogue_(catalogue),
      prompter_(prompter),
      refresh_(&refresh),
      hooks_(std::move(hooks)),
      sep_(decimalSeparator) {}

void CardCommands::Run(int card, CardAction action) {
    if (!Catalogue::ValidCard(card)) return;
    switch (action) {
        case CardAction::kSendChanges:
            SendModifiedParameters(card);
            return;
        case CardAction::kReadAll:
            RequestAllParameters(card);
            return;
        case CardAction::kRestore:
            RestoreDefaults(card);
            return;
        case CardAction::kStart:
        case CardAction::kStop:
        case CardAction::kReadLive:
            SendSingle(card, action);
            return;
    }
}

namespace {

QString CardCommandName(CardAction action) {
    switch (action) {
        case CardAction::kSendChanges:
            return Text::tr("参数修改");
        case CardAction::kReadAll:
        case CardAction::kReadLive:
            return Text::tr("读取命令");
        case CardAction::kRestore:
            return Text::tr("恢复默认命令");
        case CardAction::kStart:
            return Text::tr("启动命令");
        case CardAction::kStop:
            return Text::tr("停止命令");
    }
    return {};
}

}  // namespace

void CardCommands::NotSent(int card, const QString& what, Transmitter::Result r,
                           Transmitter::Route route) {
    const QString text = NotSentText(card, what, r, tx_ && tx_->RouteUp(route));
    if (text.isEmpty()) return;
    if (r == Transmitter::Result::kAbandoned) {
        if (hooks_.status) hooks_.status(text);
        return;
    }
    if (hooks_.notSent) hooks_.notSent(text);
}

void CardCommands::Report(int card, CardAction action, Transmitter::Result r) {
    if (r == Transmitter::Result::kSent) return;
    if (r == Transmitter::Result::kFailed) {
        prompter_.Tell(Text::tr(kCommandFailed));
        return;
    }
    NotSent(card, CardCommandName(action), r, Transmitter::Route::kSelected);
}

void CardCommands::SendModifiedParameters(int card) {
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    const ParameterTexts texts =
        hooks_.parameterTexts ? hooks_.parameterTexts(card) : ParameterTexts{};
    ParameterScan scan = ScanModifiedParameters(catalogue_, card, texts, sep_);
    if (!scan.unsendable.empty()) {
        prompter_.Tell(QString::fromStdString(UnsendableMessage(scan.unsendable)));
        return;
    }
    if (scan.frames.empty()) {
        prompter_.Tell(Text::tr("没有数据修改！"));
        return;
    }
    // A group goes out whole: a member the card never reported would go
    // as the program's default and overwrite what the card holds.
    if (hooks_.groupKnown) {
        for (const SendList::Entry& e : scan.frames.entries()) {
            if (hooks_.groupKnown(card, e.frame[1] - fc::kWriteGroup)) continue;
            prompter_.Tell(Text::tr("卡%1的参数尚未从卡读出，没有发送任何参数。\n%2")
                               .arg(card)
                               .arg(hooks_.readFirst ? hooks_.readFirst(card) : QString()));
            return;
        }
    }
    if (!scan.outside.empty()) {
        // Advice, not a limit: the operator decides, and No is the default.
        prompter_.AskThen(
            QString::fromStdString(OutsideStatedText(scan.outside)) + Text::tr("\n仍要发送吗？"),
            this, [this, card, scan](bool yes) {
                if (yes) Transmit(card, scan);
            });
        return;
    }
    Transmit(card, std::move(scan));
}

void CardCommands::Transmit(int card, ParameterScan scan) {
    if (!tx_) return;
    // The shared list is filled as every sender fills it; the transmission
    // takes its own copy.
    SendList& list = tx_->sendList();
    list = scan.frames;
    tx_->Send(list, this, [this, card, scan = std::move(scan)](Transmitter::Result r) {
        if (r == Transmitter::Result::kSent) {
            // The read-back goes first: the box may stay open a long while.
            if (hooks_.written) hooks_.written(card, scan.frames);
            // No box: one would stand before 全部停止 for a mere notice.
            if (hooks_.status) hooks_.status(Text::tr("卡%1 数据修改命令已发送").arg(card));
            return;
        }
        // Not sent, or not all of it: the change still counts as pending.
        if (r == Transmitter::Result::kFailed) {
            prompter_.Tell(Text::tr("数据修改命令发送失败！"));
            return;
        }
        NotSent(card, CardCommandName(CardAction::kSendChanges), r, Transmitter::Route::kSelected);
    });
}

void CardCommands::RequestAllParameters(int card) {
    if (!tx_ || !refresh_ || !Catalogue::ValidCard(card)) return;
    // The replies of all eight groups come while no live request competes.
    refresh_->Hold();
    tx_->Command(static_cast<std::uint8_t>(card), fc::kRead, kReadAllParameters, 0, 0, 0, this,
                 [this, card](Transmitter::Result r) {
                     // The pause (strictly more than 1500 ms) follows a failed
                     // request too, and runs while the box is open: no
                     // dialog holds the refresh.
                     if (refresh_) refresh_->ReleaseAfter(kAfterReadAllMs + 1);
                     Report(card, CardAction::kReadAll, r);
                 });
}

void CardCommands::RestoreDefaults(int card) {
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    // The question leaves the window usable: the queue, the refresh and
    // 全部停止 go on while it is open.
    prompter_.AskThen(Text::tr("卡%1：命令将删除修改的所有参数，恢复默认值！确定吗？").arg(card),
                      this, [this, card](bool yes) {
                          if (!yes || !tx_) return;
                          const auto c = static_cast<std::uint8_t>(card);
                          const DeviceFrame f = RestoreDefaultsFrame(c);
                          tx_->Command(c, f[1], f[2], f[3], f[4], f[5], this,
                                       [this, card](Transmitter::Result r) {
                                           Report(card, CardAction::kRestore, r);
                                       });
                      });
}

void CardCommands::SendSingle(int card, CardAction action) {
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    const auto c = static_cast<std::uint8_t>(card);
    DeviceFrame f{};
    switch (action) {
        case CardAction::kStart:
            f = CommandFrame(c, fc::kRunStop, fc::kStart, 0, 0, 0);
            break;
        case CardAction::kStop:
            f = CommandFrame(c, fc::kRunStop, fc::kStop, 0, 0, 0);
            break;
        case CardAction::kReadLive:
            f = CommandFrame(c, fc::kRead, kReadLive, 0, 0, 0);
            break;
        default:
            return;
    }
    tx_->Command(c, f[1], f[2], f[3], f[4], f[5], this,
                 [this, card, action](Transmitter::Result r) {
                     if (r == Transmitter::Result::kSent && hooks_.sent) hooks_.sent(card, action);
                     Report(card, action, r);
                 });
}

}  // namespace qn
