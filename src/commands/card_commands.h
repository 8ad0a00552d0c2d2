#pragma once
// The commands of the four cards' buttons: send the changed parameters,
// read all parameters, restore the defaults, start, stop and read the live
// values once. One routine serves every card; no widget header here: the
// window hands in the texts of its parameter grids and a message service.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "commands/parameter_scan.h"
#include "link/transmitter.h"

namespace qn {

class Catalogue;
class LiveRefresh;
class Prompter;

enum class CardAction {
    kSendChanges,  // "发送修改"
    kReadAll,      // "刷新全部"
    kRestore,      // "恢复默认"
    kStart,        // "启动电机"
    kStop,         // "停止电机"
    kReadLive,     // "刷新实时"
};

class CardCommands final : public QObject {
    Q_OBJECT
  public:
    // After a read-all request: time for all parameter groups to come back
    // before the refresh asks for live values again.
    static constexpr int kAfterReadAllMs = 1500;

    struct Hooks {
        // The value texts of the card's parameters, as its grid has them.
        std::function<ParameterTexts(int card)> parameterTexts;
        // A line for the window's status line (no box): a start that a
        // later stop overtook and dropped.
        std::function<void(const QString& text)> status;
        // A command that did not go out, and why: shown in red on the
        // status line, no box.
        std::function<void(const QString& text)> notSent;
        // The changed parameters' frames went out: the card may be read
        // back and checked.
        std::function<void(int card, const SendList& frames)> written;
        // Whether every value a write of the group would carry came from
        // the card (or a whole file); unset: all do.
        std::function<bool(int card, int group)> groupKnown;
        // What the operator must do first when a group is not known.
        std::function<QString(int card)> readFirst;
        // A start, stop or read-live frame went out to the card.
        std::function<void(int card, CardAction action)> sent;
    };

    CardCommands(Transmitter& transmitter, Catalogue& catalogue, Prompter& prompter,
                 LiveRefresh& refresh, Hooks hooks, char decimalSeparator,
                 QObject* parent = nullptr);

    // The one routine behind the 24 card buttons. Each queues its frames
    // and returns; its message comes when the transmitter has its outcome.
    void Run(int card, CardAction action);

    // One frame per changed group, in the order the groups come in the grid.
    // Cells that are no number or do not fit their place stop the whole
    // send with one message; so does a changed group with members the card
    // never reported. A refused or failed send puts the records back, so
    // the change is still pending.
    void SendModifiedParameters(int card);
    // The read-all request, with the live refresh held from the click to
    // 1500 ms after the request went out (or failed).
    void RequestAllParameters(int card);
    // Only after the operator said Yes to the question naming the card.
    void RestoreDefaults(int card);
    // Start, stop, read live: one command frame; "命令发送失败！" on failure.
    void SendSingle(int card, CardAction action);

  private:
    // Sends the scan's group writes; a failed send puts the records back.
    void Transmit(int card, ParameterScan scan);
    // The outcome of a single command: a box when a link failed, a status
    // line when it was dropped or no link was selected.
    void Report(int card, CardAction action, Transmitter::Result r);
    void NotSent(int card, const QString& what, Transmitter::Result r, Transmitter::Route route);

    QPointer<Transmitter> tx_;
    Catalogue& catalogue_;
    Prompter& prompter_;
    QPointer<LiveRefresh> refresh_;
    Hooks hooks_;
    char sep_;
};

}  // namespace qn
