#pragma once
// The current log's page as the window shows it: its grid, navigator and
// buttons wired to the log (currentlog/), 保存电流 on the live page, the
// files in use on the settings page, and 导出CSV.

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>

#include "app/handler_guard.h"
#include "operator/path_chooser.h"

namespace Ui {
struct Tmainfrm;
}
class QObject;
class QWidget;

namespace qn {

class CurrentLog;
class LogPageUi;
class Prompter;

class LogView {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    LogView(Ui::Tmainfrm& ui, CurrentLog& log, Prompter& prompter, const QString& settingsPath);
    ~LogView();
    // The page's controls; `window` holds the connections.
    void Wire(const Guard& guard, PathChooser choosePath, QWidget* window);

  private:
    Ui::Tmainfrm& ui_;
    CurrentLog& log_;
    Prompter& prompter_;
    std::unique_ptr<LogPageUi> page_;
};

}  // namespace qn
