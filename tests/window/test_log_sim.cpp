// The current log end to end: the real window connected to qnpmsm-sim over
// loopback TCP, card 1 refreshed automatically with its motor running and
// "保存电流" ticked; the rows are read back from the file by a connection of
// the test's own.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "app/mainu.h"
#include "currentlog/current_log.h"
#include "currentlog/log_store.h"
#include "support/raw_db.h"
#include "support/sim_window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

struct LogAgainstSim : SimWindowFixture {
    QString DbPath() const { return dir.filePath(QString::fromLatin1(kLogFileName)); }
    int Rows() {
        RawDb raw(DbPath());
        return raw.Rows("select ID from qncur").size();
    }
};

}  // namespace

TEST_F(LogAgainstSim, CardOneRefreshedWithLoggingOnWritesItsRowsAsShownAndNothingOfCardTwo) {
    QTest::mouseClick(w->ui().Button[5], Qt::LeftButton);  // "启动电机" of card 1: 1500 rpm
    w->ui().CheckBox[2]->setChecked(true);                 // card 2 is refreshed too, never logged
    const TQNvarobj* speed = w->catalogue().ByAddress(1, 16, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->LiveGrid(1)->item(speed->row, 2)->text() == QLatin1String("1500"); },
        15000));

    // Every Iq text the grid shows from here on.
    const int iqRow = w->catalogue().ByAddress(1, 15, 1)->row;
    QSet<QString> iqShown{w->LiveGrid(1)->item(iqRow, 2)->text()};
    QObject::connect(w->LiveGrid(1), &QTableWidget::itemChanged, w.get(),
                     [&](QTableWidgetItem* item) {
                         if (item->row() == iqRow && item->column() == 2) iqShown << item->text();
                     });

    QTest::mouseClick(w->ui().CheckBox[6], Qt::LeftButton);  // "保存电流"
    ASSERT_TRUE(w->ui().CheckBox[6]->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() >= 3; }, 10000)) << Rows() << " rows";
    QTest::mouseClick(w->ui().CheckBox[6], Qt::LeftButton);
    ASSERT_FALSE(w->ui().CheckBox[6]->isChecked());
    // Rows taken before the untick reach the file by the writer's thread.
    ASSERT_TRUE(w->currentLog().Flush());
    const int logged = Rows();
    QTest::qWait(2500);  // more replies of both cards
    EXPECT_EQ(Rows(), logged) << "nothing is written once logging is off";

    RawDb raw(DbPath());
    const QStringList rows = raw.Rows("select ID, cardid, speed, IQ, dtim from qncur order by ID");
    ASSERT_EQ(rows.size(), logged);
    const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d-\\d{3} $"));
    for (const QString& row : rows) {
        SCOPED_TRACE(row.toStdString());
        const QStringList f = row.split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 5);
        EXPECT_EQ(f[1], QLatin1String("1")) << "card 1 only";
        EXPECT_EQ(f[2], QLatin1String("1500")) << "the speed as the grid shows it";
        EXPECT_TRUE(iqShown.contains(f[3])) << "an Iq text the grid showed";
        EXPECT_TRUE(stamp.match(f[4]).hasMatch());
    }

    // The page shows what the file holds, newest first.
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[4]);
    EXPECT_EQ(w->ui().DBGrid1->model()->rowCount(), logged);
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
}
