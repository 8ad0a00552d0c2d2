#pragma once
// The widgets of the log page bound to the current log: the grid shows its
// rows and takes edits within each column's length, the navigator moves
// through them and deletes one after asking, and the status line and the
// "保存电流" box say when the log is not being written.

#include <QObject>
#include <QString>

class QCheckBox;
class QLabel;
class QTableView;
class QToolButton;
class QWidget;

namespace qn {

class CurrentLog;
class Prompter;

// The question asked before the navigator deletes a row.
inline constexpr const char* kAskDeleteLogRow =
    QT_TRANSLATE_NOOP("LogPage", "确定要删除当前这一行记录吗？");

class LogPageUi final : public QObject {
    Q_OBJECT

  public:
    // `grid` gets the log's rows as its model; `navigator` holds the tool
    // buttons nbFirst, nbPrior, nbNext, nbLast and nbDelete; a delete is
    // asked through `prompter` first. All must outlive this object, which
    // lives no longer than `log`.
    LogPageUi(CurrentLog& log, QTableView& grid, QWidget& navigator, QLabel& status,
              QCheckBox& saveBox, Prompter& prompter, QObject* parent = nullptr);

    // Navigator actions on the grid's current row.
    void First();
    void Prior();
    void Next();
    void Last();
    void Delete();

  private:
    void MoveTo(int row);
    void ShowStatus();
    void UpdateNavigator();
    int CurrentRow() const;

    CurrentLog& log_;
    QTableView& grid_;
    QLabel& status_;
    QCheckBox& saveBox_;
    Prompter& prompter_;
    QToolButton* first_ = nullptr;
    QToolButton* prior_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* last_ = nullptr;
    QToolButton* delete_ = nullptr;
};

}  // namespace qn
