#pragma once
// The application object with the program's error rule: an exception that
// escapes whatever the event loop dispatched (a handler, a timer tick, a
// paint) lands here instead of ending the program.

#include <QApplication>
#include <exception>
#include <functional>

namespace qn {

class QnApplication : public QApplication {
  public:
    // The receiver of the event, and the exception when it is a std::exception.
    using ExceptionRule = std::function<void(QObject*, const std::exception*)>;

    QnApplication(int& argc, char** argv);

    // The window installs its rule once it exists; until then, and when the
    // rule itself fails, the exception is dropped.
    void SetExceptionRule(ExceptionRule rule) { rule_ = std::move(rule); }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void Escaped(QObject* receiver, const std::exception* e) noexcept;

    ExceptionRule rule_;
};

}  // namespace qn
