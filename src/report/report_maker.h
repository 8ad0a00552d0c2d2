#pragma once
// "生成报告" of a card: refuses a card not read since the link opened, asks
// for the operator, the site and notes (remembered for the run) in a box
// that does not block the window, then for a path, and writes the PDF
// whole. The window hands in what it knows as hooks; it computes nothing.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "operator/path_chooser.h"
#include "report/report.h"

class QDialog;
class QWidget;

namespace qn {

class Prompter;

struct ReportDetails {
    QString operatorName, site, notes;
};

// The small box asking for the details: shown, not run, so that 全部停止
// stays in reach; `done` runs on OK only, with what was typed. The box is
// made over `parent` with the object name "reportDetails".
QDialog* AskReportDetails(QWidget* parent, int card, const ReportDetails& start,
                          std::function<void(const ReportDetails&)> done);

class ReportMaker final : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<bool(int card)> allRead;
        // The title block's link and program, and the report without its
        // details filled from what the window holds now.
        std::function<CardReport(int card)> gather;
        // Asks for the details; unset: the box over `parent`.
        std::function<void(int card, const ReportDetails& start,
                           std::function<void(const ReportDetails&)> done)>
            askDetails;
        PathChooser chooseSave;
        std::function<void(const QString& text, bool alarm)> status;
    };

    ReportMaker(Prompter& prompter, Hooks hooks, QWidget* parent);

    void Make(int card);
    const ReportDetails& details() const { return details_; }

  private:
    void Chosen(int card, QString path);

    Prompter& prompter_;
    Hooks hooks_;
    QPointer<QWidget> parent_;
    QPointer<QDialog> box_;  // the details box while it is open
    ReportDetails details_;  // the last ones typed, for the next report of this run
};

}  // namespace qn
