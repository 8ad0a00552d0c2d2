#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings_file.h"
#include "support/ini_folder.h"

using namespace qn;

using SettingsFileTest = qn::test::IniFolder;

TEST_F(SettingsFileTest, ReadCases) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* comname;
        const char* combaud;
        const char* svrip;
        bool usecom;
        bool useip;
    };
    const Case cases[] = {
        {"no file", nullptr, "COM4", "9600", kDefaultGatewayAddress, true, false},
        {"empty file", "", "COM4", "9600", kDefaultGatewayAddress, true, false},
        {"all set",
         "[comset]\ncomname=COM2\ncombaud=115200\n[ipset]\nsvrip=127.0.0.1\n"
         "[conselect]\nusecom=0\nuseip=1\n",
         "COM2", "115200", "127.0.0.1", false, true},
        {"empty value", "[comset]\ncomname=\n", "", "9600", kDefaultGatewayAddress, true, false},
        {"both off", "[conselect]\nusecom=0\nuseip=0\n", "COM4", "9600", kDefaultGatewayAddress,
         false, false},
        {"both on", "[conselect]\nusecom=1\nuseip=1\n", "COM4", "9600", kDefaultGatewayAddress,
         true, true},
        {"hex booleans", "[conselect]\nusecom=0x0\nuseip=0X2\n", "COM4", "9600",
         kDefaultGatewayAddress, false, true},
        {"a word as boolean", "[conselect]\nusecom=no\nuseip=yes\n", "COM4", "9600",
         kDefaultGatewayAddress, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(IniPath());
        if (c.text) WriteIni(c.text);
        const LinkSettings s = ReadLinkSettings(IniPath());
        EXPECT_EQ(s.comname, QString::fromUtf8(c.comname));
        EXPECT_EQ(s.combaud, QString::fromUtf8(c.combaud));
        EXPECT_EQ(s.svrip, QString::fromUtf8(c.svrip));
        EXPECT_EQ(s.svrprt, "2000");
        EXPECT_EQ(s.usecom, c.usecom);
        EXPECT_EQ(s.useip, c.useip);
    }
}

TEST_F(SettingsFileTest, WriteCreatesThenRewritesOnlyTheSixKeys) {
    LinkSettings s;
    s.comname = "COM3";
    s.svrip = "127.0.0.1";
    s.usecom = false;
    s.useip = true;
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s));
    EXPECT_EQ(ReadIni(),
              "[comset]\ncomname=COM3\ncombaud=9600\n[ipset]\nsvrip=127.0.0.1\nsvrprt=2000\n"
              "[conselect]\nusecom=0\nuseip=1\n");

    WriteIni("; 注释 kept\r\n[comset]\r\ncomname=COM1\r\nparity=none\r\n[user]\r\nname=张三\r\n");
    s.comname = " COM9 ";  // texts go back exactly as the controls hold them
    s.combaud = "";
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s));
    EXPECT_EQ(ReadIni(),
              "; 注释 kept\r\n[comset]\r\ncomname= COM9 \r\nparity=none\r\ncombaud=\r\n"
              "[user]\r\nname=张三\r\n[ipset]\r\nsvrip=127.0.0.1\r\nsvrprt=2000\r\n"
              "[conselect]\r\nusecom=0\r\nuseip=1\r\n");
    const LinkSettings back = ReadLinkSettings(IniPath());
    EXPECT_EQ(back.comname, " COM9 ");
    EXPECT_EQ(back.combaud, "");
    EXPECT_FALSE(back.usecom);
    EXPECT_TRUE(back.useip);
}

// Texts are the system's 8-bit code page both ways, so a name in Chinese
// survives a save and a load; lines that are not the six keys stay byte for
// byte, whatever code page they are in.
TEST_F(SettingsFileTest, NonAsciiTextsSurviveAndOtherBytesStayAsTheyWere) {
    const QByteArray others =
        "[user]\nname=\xD5\xC5\xC8\xFD\n"  // GBK bytes from another system
        "raw=\xFF\xFE\x80 \xB0\n";         // no valid text in any code page
    WriteIni("[comset]\ncomname=COM1\n" + others);
    LinkSettings s;
    s.comname = QString::fromUtf8("串口七");
    s.combaud = QString::fromUtf8("９６００");
    s.svrip = QString::fromUtf8("网关.local");
    s.svrprt = QString::fromUtf8("端口");
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s));
    const QByteArray saved = ReadIni();
    EXPECT_TRUE(saved.contains(others)) << saved.toStdString();
    for (const auto& [key, text] : {std::pair{"comname=", s.comname},
                                    {"combaud=", s.combaud},
                                    {"svrip=", s.svrip},
                                    {"svrprt=", s.svrprt}}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(saved.contains(QByteArray(key) + text.toLocal8Bit() + "\n"));
    }
    const LinkSettings back = ReadLinkSettings(IniPath());
    EXPECT_EQ(back.comname, s.comname);
    EXPECT_EQ(back.combaud, s.combaud);
    EXPECT_EQ(back.svrip, s.svrip);
    EXPECT_EQ(back.svrprt, s.svrprt);

    // A second save with the texts just read leaves the file as it was.
    ASSERT_TRUE(WriteLinkSettings(IniPath(), back));
    EXPECT_EQ(ReadIni(), saved);
}

TEST_F(SettingsFileTest, UnwritablePlacesLeaveTheFileAsItWas) {
    // Read-only file: refused even for root, who could otherwise replace it.
    WriteIni("[comset]\ncomname=COM1\n");
    ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    LinkSettings s;
    s.comname = "COM5";
    EXPECT_FALSE(WriteLinkSettings(IniPath(), s));
    EXPECT_EQ(ReadIni(), "[comset]\ncomname=COM1\n");
    QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The settings path is a folder.
    const QString folderPath = dir.filePath("asdir.ini");
    ASSERT_TRUE(QDir().mkdir(folderPath));
    EXPECT_FALSE(WriteLinkSettings(folderPath, s));
    EXPECT_TRUE(QFileInfo(folderPath).isDir());

    // The folder does not exist (its parent is a plain file).
    const QString notAFolder = dir.filePath("plain");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    EXPECT_FALSE(WriteLinkSettings(notAFolder + "/qnpmsm.ini", s));
}

TEST_F(SettingsFileTest, AKilledWriterNeverLeavesHalfAFile) {
    // Another process saves over and over; we kill it at arbitrary moments.
    // Whatever is on disk afterwards must be one whole version.
    LinkSettings a;
    a.comname = QString(3000, 'a');  // large enough that a write takes a while
    LinkSettings b = a;
    b.comname = QString(3000, 'b');
    ASSERT_TRUE(WriteLinkSettings(IniPath(), a));
    const QByteArray textA = ReadIni();
    ASSERT_TRUE(WriteLinkSettings(IniPath(), b));
    const QByteArray textB = ReadIni();

    for (int round = 0; round < 20; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < 100000; ++i) WriteLinkSettings(IniPath(), (i % 2) ? a : b);
            _exit(0);
        }
        usleep(2000 + 1500 * round);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const QByteArray now = ReadIni();
        ASSERT_TRUE(now == textA || now == textB) << "round " << round << ": " << now.size();
    }
}
