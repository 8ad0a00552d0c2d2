#pragma once
// F12 stops every card from anywhere in the program: the main window on any
// page, and also while a message box or a file dialog is open over it, where
// a shortcut of the window would not be heard. It watches the application's
// key presses; holding the key down sends once.

#include <QObject>
#include <functional>

namespace qn {

class StopKey final : public QObject {
  public:
    static constexpr int kKey = Qt::Key_F12;

    // Watches every key press of the application until destroyed.
    StopKey(std::function<void()> stop, QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> stop_;
};

}  // namespace qn
