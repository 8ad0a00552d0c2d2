#pragma once
// The settings page's link controls and the status line, as views of the
// LinkControl: the radio buttons tell it what the operator selected and
// follow what it selects; the buttons open, close, connect and disconnect
// through it; the state texts, the failures and the receive backlog show
// what the links say. No decision about the links is made here.

#include <QCoreApplication>
#include <QString>
#include <functional>

#include "app/handler_guard.h"

namespace Ui {
struct Tmainfrm;
}
class QWidget;

namespace qn {

class Link;
class LinkControl;
class Prompter;
class StatusLine;

class LinkView {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    // Wires everything at once; `window` is the context of every connection.
    LinkView(Ui::Tmainfrm& ui, LinkControl& links, StatusLine& status, Prompter& prompter, char sep,
             Guard guard, QWidget* window);

    void Open();        // 打开串口
    void Close();       // 关闭串口
    void Connect();     // 连接设备
    void Disconnect();  // 断开连接
    // Which link failed and why, on the status line and standard error.
    // `dropped`: an open link that ended by itself.
    void ShowFailure(const Link& link, bool dropped = false);

  private:
    void ShowSelection(bool serial, bool network);
    void SelectionClicked();

    Ui::Tmainfrm& ui_;
    LinkControl& links_;
    StatusLine& status_;
    Prompter& prompter_;
    char sep_;
    Guard guard_;
    bool showing_ = false;  // the radio buttons follow the control: not the operator
};

}  // namespace qn
