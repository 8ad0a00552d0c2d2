#pragma once
// The flight recorder as the window shows it: 保存快照 (also F11) and 开始录制
// / 停止录制 beside 全部停止, the recorder under both links, and what
// saves a snapshot by itself (a card's fault, a link that drops while cards
// are refreshed). Its outcomes go to the status line.

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>

#include "app/handler_guard.h"

namespace Ui {
struct Tmainfrm;
}
class QPushButton;
class QWidget;

namespace qn {

class FrameDecoder;
class LinkControl;
class Recorder;
class StatusLine;
class Transmitter;

class RecorderButtons {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    // What the recorder needs of the window besides the links.
    struct Hooks {
        std::function<bool(int card)> ticked;  // the card's 自动刷新
        std::function<bool()> closing;         // the window is being closed
        Guard guard;
    };

    // Makes the buttons beside 全部停止: right after the design's widgets,
    // before any page's own, so that the curve page, made later, finds its
    // controls together at the end of the keys' order.
    explicit RecorderButtons(Ui::Tmainfrm& ui);
    ~RecorderButtons();

    // The recorder under both links and the transmitter, and the wiring of
    // the buttons, F11 (on `window`) and the triggers.
    void Build(const QString& dataFolder, int followMs, LinkControl& links, Transmitter& tx,
               FrameDecoder& decoder, StatusLine& status, char sep, Hooks hooks, QWidget* window);

    Recorder& recorder() { return *recorder_; }
    void Snapshot();         // 保存快照, and F11: the ring and the next 10 s
    void ToggleRecording();  // 开始录制 / 停止录制

  private:
    Ui::Tmainfrm& ui_;
    QPushButton* snapshotButton_ = nullptr;  // 保存快照
    QPushButton* recordButton_ = nullptr;    // 开始录制 / 停止录制
    StatusLine* status_ = nullptr;
    char sep_ = '.';
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace qn
