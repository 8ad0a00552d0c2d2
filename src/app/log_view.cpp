/*
 * Connects the current log's page to CurrentLog. The constructor binds the page's widgets to the
 * log through LogPageUi and writes the file paths; Wire then connects the buttons, the tab change,
 * the context menu and the column titles. The handlers run through the caller's guard and leave
 * the work on the rows to the log.
 */
#include "app/log_view.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "app/mainu_design.h"
#include "currentlog/current_log.h"
#include "currentlog/log_page_ui.h"
#include "currentlog/log_store.h"
#include "operator/export_file.h"

namespace qn {

LogView::LogView(Ui::Tmainfrm& ui, CurrentLog& log, Prompter& prompter, const QString& settingsPath)
    : ui_(ui), log_(log), prompter_(prompter) {
    // The page's widgets take the log's rows, in the design's widths.
    page_ = std::make_unique<LogPageUi>(log_, *ui_.DBGrid1, *ui_.DBNavigator1, *ui_.jltstxt,
                                        *ui_.CheckBox[6], prompter_);
    ui_.sizeLogColumns();
    ui_.wjtxt->setText(tr("设置文件：%1").arg(QDir::toNativeSeparators(settingsPath)) +
                       QLatin1Char('\n') +
                       tr("电流记录文件：%1").arg(QDir::toNativeSeparators(log_.store().path())));
}

// Defined here because the header only declares LogPageUi, and unique_ptr needs the complete type
// to delete it.
LogView::~LogView() = default;

void LogView::Wire(const Guard& guard, PathChooser choosePath, QWidget* window) {
    // Drops the signal's arguments; handlers that need an index are connected by hand below. Guard
    // and handler are copied into the connection because they run after Wire has returned.
    auto wire = [window, guard](auto* sender, auto signal, std::function<void()> f) {
        QObject::connect(sender, signal, window, [sender, guard, f] { guard(sender, f); });
    };
    wire(ui_.Button[31], &QAbstractButton::clicked, [this] { log_.ShowData(); });
    wire(ui_.Button[32], &QAbstractButton::clicked, [this] { log_.DeleteAll(); });
    // clicked, unlike toggled, does not fire when code sets the box, so only the operator's click
    // reaches SetLogging.
    wire(ui_.CheckBox[6], &QAbstractButton::clicked,
         [this] { log_.SetLogging(ui_.CheckBox[6]->isChecked()); });
    wire(ui_.dccsvbtn, &QAbstractButton::clicked, [this, choosePath, window] {
        RunExport(choosePath, prompter_, CsvExport("电流记录-"), window,
                  ExportContent([this] { return log_.CsvFile(); }));
    });
    // Entering the page, or its context menu. With no usable database these
    // open nothing and throw nothing: the status line says why, and the
    // serial port stays as it is.
    QWidget* page = ui_.TabSheet[4];
    QObject::connect(ui_.PageControl1, &QTabWidget::currentChanged, window,
                     [this, page, guard](int index) {
                         // Compares the widget, not a fixed index, so the order of the tabs does
                         // not matter.
                         if (ui_.PageControl1->widget(index) != page) return;
                         guard(page, [this] { log_.EnterPage(); });
                     });
    // Qt emits customContextMenuRequested only under this policy; without it the next connection
    // would never fire.
    page->setContextMenuPolicy(Qt::CustomContextMenu);
    wire(page, &QWidget::customContextMenuRequested, [this] { log_.EnterPage(); });
    QObject::connect(ui_.DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, window,
                     [this, guard](int column) {
                         // The guard is given the grid as sender, although the signal comes from
                         // its header.
                         guard(ui_.DBGrid1, [this, column] { log_.TitleClick(column); });
                     });
}

}  // namespace qn
