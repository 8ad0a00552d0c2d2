// The settings file as the operator meets it on the page "软件设置": a save
// after a connect that cannot be written says so there and leaves the file
// as it was, and a port name in another code page that nobody touched
// survives the save byte for byte. Every address is 127.0.0.1.

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include "files/utf8.h"
#include "support/file_size_limit.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

using SettingsPage = WindowFixture;

}  // namespace

TEST_F(SettingsPage, ASaveThatFailsIsToldOnThePageAndTheFileStaysAsItWas) {
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    // The port name in GBK, "串口3", as a Chinese system wrote it; no link
    // opens at start.
    const QByteArray ini =
        "[comset]\r\ncomname=\xB4\xAE\xBF\xDA\x33\r\ncombaud=9600\r\n"
        "[ipset]\r\nsvrip=127.0.0.1\r\nsvrprt=" +
        QByteArray::number(gateway.serverPort()) + "\r\n[conselect]\r\nusecom=0\r\nuseip=0\r\n";
    WriteIni(ini);
    auto w = MakeWindow();
    w->show();
    ASSERT_TRUE(w->ui().sztstxt);
    EXPECT_EQ(w->ui().sztstxt->objectName(), QLatin1String("sztstxt"));
    EXPECT_TRUE(w->ui().sztstxt->text().isEmpty());

    {
        // The disk is full as the connect saves its settings.
        FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        QTest::mouseClick(w->ui().Button[28], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ui().sztstxt->text().isEmpty(); }, 5000));
    }
    EXPECT_EQ(w->ui().iptstxt->text(), U("网络已经连接")) << "the link stays up";
    EXPECT_EQ(w->ui().sztstxt->text(),
              U("设置未保存：文件超过系统允许的大小，原设置文件未改动（") + IniPath() + U("）"));
    EXPECT_TRUE(w->ui().TabSheet[3]->isAncestorOf(w->ui().sztstxt) && !w->ui().sztstxt->isHidden());
    EXPECT_EQ(ReadIni(), ini);
    EXPECT_TRUE(prompts->told.isEmpty()) << "told on the page, not in a box";

    // Space again: the next connect saves, the text goes, and the port name
    // nobody changed is the same five bytes.
    QTest::mouseClick(w->ui().Button[28], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadIni() != ini; }, 5000));
    EXPECT_TRUE(w->ui().sztstxt->text().isEmpty());
    QByteArray want = ini;
    want.replace("usecom=0\r\nuseip=0", "usecom=0\r\nuseip=1");
    EXPECT_EQ(ReadIni(), want);
}
