#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/utf8.h"
#include "settings/settings_file.h"
#include "support/file_size_limit.h"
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
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
    EXPECT_EQ(ReadIni(),
              "[comset]\ncomname=COM3\ncombaud=9600\n[ipset]\nsvrip=127.0.0.1\nsvrprt=2000\n"
              "[conselect]\nusecom=0\nuseip=1\n");

    WriteIni("; 注释 kept\r\n[comset]\r\ncomname=COM1\r\nparity=none\r\n[user]\r\nname=张三\r\n");
    s.comname = " COM9 ";  // texts go back exactly as the controls hold them
    s.combaud = "";
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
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
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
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
    ASSERT_TRUE(WriteLinkSettings(IniPath(), back).written());
    EXPECT_EQ(ReadIni(), saved);
}

TEST_F(SettingsFileTest, UnwritablePlacesLeaveTheFileAsItWas) {
    // Read-only file: refused even for root, who could otherwise replace it.
    WriteIni("[comset]\ncomname=COM1\n");
    ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    LinkSettings s;
    s.comname = "COM5";
    EXPECT_FALSE(WriteLinkSettings(IniPath(), s).written());
    EXPECT_EQ(ReadIni(), "[comset]\ncomname=COM1\n");
    QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The settings path is a folder.
    const QString folderPath = dir.filePath("asdir.ini");
    ASSERT_TRUE(QDir().mkdir(folderPath));
    EXPECT_FALSE(WriteLinkSettings(folderPath, s).written());
    EXPECT_TRUE(QFileInfo(folderPath).isDir());

    // The folder does not exist (its parent is a plain file).
    const QString notAFolder = dir.filePath("plain");
    QFile(notAFolder).open(QIODevice::WriteOnly);
    EXPECT_FALSE(WriteLinkSettings(notAFolder + "/qnpmsm.ini", s).written());
}

TEST_F(SettingsFileTest, AKilledWriterNeverLeavesHalfAFile) {
    // Another process saves over and over; we kill it at arbitrary moments.
    // Whatever is on disk afterwards must be one whole version.
    LinkSettings a;
    a.comname = QString(3000, 'a');  // large enough that a write takes a while
    LinkSettings b = a;
    b.comname = QString(3000, 'b');
    ASSERT_TRUE(WriteLinkSettings(IniPath(), a).written());
    const QByteArray textA = ReadIni();
    ASSERT_TRUE(WriteLinkSettings(IniPath(), b).written());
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

// A save whose write fails (a full disk; here a file size limit, which needs
// no privileges) cancels: the old file stays byte for byte, no temporary
// file is left, and the failure is told. Before, the write went into a
// buffer, the failing flush went unnoticed and an empty or cut file was
// renamed over the good one.
TEST_F(SettingsFileTest, ASaveThatCannotWriteLeavesTheOldFileByteForByte) {
    const QByteArray old =
        "; kept\r\n[comset]\r\ncomname=COM7\r\ncombaud=115200\r\n[ipset]\r\nsvrip=127.0.0.1\r\n"
        "svrprt=2000\r\n[conselect]\r\nusecom=0\r\nuseip=1\r\n";
    LinkSettings s;
    s.comname = QString(200, 'c');  // longer than the old file: every limit below cuts it
    s.svrip = "127.0.0.1";
    struct Case {
        const char* name;
        rlim_t limit;  // bytes any file of this process may reach
    };
    const Case cases[] = {
        {"nothing can be written", 0},
        {"a few bytes", 10},
        {"all but the last line", static_cast<rlim_t>(old.size() + 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(old);
        SettingsSave save;
        {
            qn::test::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            save = WriteLinkSettings(IniPath(), s);
        }
        EXPECT_FALSE(save.written());
        EXPECT_EQ(save.failure.value_or(QString()), U("文件超过系统允许的大小"));
        EXPECT_EQ(ReadIni(), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("qnpmsm.ini")})
            << "no temporary file left behind";
        EXPECT_EQ(
            SettingsSaveText(save, IniPath()),
            U("设置未保存：文件超过系统允许的大小，原设置文件未改动（") + IniPath() + U("）"));
    }
    // Without the limit the same save goes through.
    const SettingsSave save = WriteLinkSettings(IniPath(), s);
    EXPECT_TRUE(save.written());
    EXPECT_TRUE(SettingsSaveText(save, IniPath()).isEmpty());
    EXPECT_EQ(ReadLinkSettings(IniPath()).comname, s.comname);
}

// A text the operator did not change goes back as the bytes it came from,
// whatever code page wrote it, also when other values change in the save.
TEST_F(SettingsFileTest, TextsThatWereNotChangedKeepTheirBytes) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"GBK 串口3", QByteArray("\xB4\xAE\xBF\xDA\x33")},
        {"a lone 0xFF", QByteArray("\xFF")},
        {"Latin-1 e acute", QByteArray("caf\xE9")},
        {"UTF-8 as written here", QByteArray("\xE4\xB8\xB2\xE5\x8F\xA3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = "[comset]\ncomname=" + c.bytes + "\ncombaud=" + c.bytes +
                                  "\n[ipset]\nsvrip=" + c.bytes + "\nsvrprt=" + c.bytes +
                                  "\n[conselect]\nusecom=1\nuseip=0\n";
        WriteIni(before);
        LinkSettings s = ReadLinkSettings(IniPath());
        // As after a network connect: the selection changes, the texts do not.
        s.usecom = false;
        s.useip = true;
        const SettingsSave save = WriteLinkSettings(IniPath(), s);
        ASSERT_TRUE(save.written());
        EXPECT_TRUE(save.refused.isEmpty());
        QByteArray want = before;
        want.replace("usecom=1\nuseip=0", "usecom=0\nuseip=1");
        EXPECT_EQ(ReadIni(), want);
    }
}

// A changed text the file cannot hold is refused and named; the file keeps
// the value it had, and the rest of the save goes through.
TEST_F(SettingsFileTest, ChangedTextsTheFileCannotHoldAreRefusedNotMangled) {
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"a line break", QStringLiteral("COM3\nuseip=1")},
        {"a carriage return", QStringLiteral("COM3\r")},
        {"bytes that could not be read, edited", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD"
                                                                   "4")},
        {"half a surrogate pair", QString(QChar(0xD800)) + QStringLiteral("COM3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before =
            "[comset]\ncomname=\xB4\xAE\xBF\xDA\x33\n[ipset]\nsvrip=127.0.0.9\n";
        WriteIni(before);
        LinkSettings s = ReadLinkSettings(IniPath());
        s.comname = c.text;
        s.svrip = "127.0.0.1";
        const SettingsSave save = WriteLinkSettings(IniPath(), s);
        ASSERT_TRUE(save.written());
        EXPECT_EQ(save.refused, QStringList{QStringLiteral("comname")});
        const QByteArray after = ReadIni();
        EXPECT_TRUE(after.startsWith("[comset]\ncomname=\xB4\xAE\xBF\xDA\x33\ncombaud=9600\n"))
            << after.toStdString();
        EXPECT_TRUE(after.contains("\nsvrip=127.0.0.1\n")) << after.toStdString();
        EXPECT_EQ(SettingsSaveText(save, IniPath()),
                  U("“串口”含有设置文件无法保存的字符，未保存，文件中保留原来的值"));
    }
}

// A file that starts with a byte-order mark (a Windows editor's, with CR LF)
// is read from its first section on, and a save keeps the mark and adds no
// second section.
TEST_F(SettingsFileTest, AByteOrderMarkStartsTheFileAndIsKept) {
    const QByteArray text =
        "\xEF\xBB\xBF[comset]\r\ncomname=COM7\r\ncombaud=19200\r\n"
        "[ipset]\r\nsvrip=127.0.0.1\r\nsvrprt=2001\r\n[conselect]\r\nusecom=1\r\nuseip=0\r\n";
    WriteIni(text);
    LinkSettings s = ReadLinkSettings(IniPath());
    EXPECT_EQ(s.comname, "COM7");
    EXPECT_EQ(s.combaud, "19200");
    EXPECT_TRUE(s.notes.isEmpty()) << s.notes.join(U("|")).toStdString();
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
    EXPECT_EQ(ReadIni(), text) << "saved back unchanged";
    s.comname = "COM8";
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
    QByteArray want = text;
    want.replace("COM7", "COM8");
    EXPECT_EQ(ReadIni(), want);
}

// Values longer than the window's boxes hold come back from them cut; not
// changed by the operator, they are saved back whole.
TEST_F(SettingsFileTest, VeryLongValuesTheOperatorDidNotChangeAreKeptWhole) {
    const QByteArray port(40000, 'P');
    const QByteArray baud(1000000, '9');
    const QByteArray text = "[comset]\ncomname=" + port + "\ncombaud=" + baud +
                            "\n[ipset]\nsvrip=127.0.0.1\nsvrprt=2000\n";
    WriteIni(text);
    LinkSettings s = ReadLinkSettings(IniPath());
    ASSERT_EQ(s.comname.size(), 40000);
    // What the window gives back: its boxes' texts.
    s.comname.truncate(kSettingsBoxLimit);
    s.combaud.truncate(kSettingsBoxLimit);
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
    EXPECT_EQ(ReadIni().size(),
              text.size() + QByteArray("[conselect]\nusecom=1\nuseip=0\n").size());
    EXPECT_TRUE(ReadIni().startsWith(text));
    // A change is a change, whatever the length.
    s.combaud = "115200";
    ASSERT_TRUE(WriteLinkSettings(IniPath(), s).written());
    EXPECT_EQ(ReadLinkSettings(IniPath()).combaud, "115200");
    EXPECT_EQ(ReadLinkSettings(IniPath()).comname.size(), 40000);
}

// What the file holds that cannot be used is said, with what is used instead.
TEST_F(SettingsFileTest, UnusableValuesAreNamedWithWhatIsUsed) {
    struct Case {
        const char* text;
        const char* note;
    };
    const Case cases[] = {
        {"[ipset]\nsvrprt=17302xyz\n",
         "设置文件中的设备端口“17302xyz”不是 1 到 65535 的数字，无法连接；请改为正确的端口（默认 "
         "2000）"},
        {"[conselect]\nusecom=yes\n", "设置文件中 usecom=yes 不是数字，按 1 处理"},
        {"[conselect]\nuseip=on\n", "设置文件中 useip=on 不是数字，按 0 处理"},
        {"[ipset]\nsvrprt=2000\n[conselect]\nusecom=0\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteIni(c.text);
        const LinkSettings s = ReadLinkSettings(IniPath());
        EXPECT_EQ(s.notes, c.note ? QStringList{U(c.note)} : QStringList{});
    }
}

// A folder marked read-only keeps qnpmsm.ini as it was, whoever runs the
// program (the superuser could write there otherwise).
TEST_F(SettingsFileTest, AReadOnlyFolderLeavesTheFileAsItWas) {
    WriteIni("[comset]\ncomname=COM1\n");
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    LinkSettings s;
    s.comname = "COM5";
    const SettingsSave save = WriteLinkSettings(IniPath(), s);
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(save.failure.value_or(U("<written>")), U("没有写入该文件夹的权限"));
    EXPECT_EQ(ReadIni(), "[comset]\ncomname=COM1\n");
}
