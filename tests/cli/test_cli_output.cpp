// What qnpmsm-cli prints, without a card: the table lines up in a terminal
// whatever mix of Chinese and ASCII its cells hold, and the command line is
// read into the verb it means or refused with a reason.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "catalogue/catalogue.h"
#include "cli/cli_args.h"
#include "cli/cli_output.h"

using namespace qn;
using namespace qn::cli;

// Checks the text the command line prints and the way it reads its arguments, calling the
// functions directly with no process or link. The output tests feed AlignedTable, ValuesJson,
// SystemWords and ShownName small inputs and compare the layout or text that comes back. The
// argument test runs ParseArguments over a table of command lines, looking at the verb and part of
// the error, then looks at single fields of some accepted ones. The tests share no state, so they
// can run in any order.
TEST(CliOutput, TableColumnsStartAtTheSameTerminalColumnWithWideCharacters) {
    const QString table = AlignedTable({{QStringLiteral("转速"), QStringLiteral("1500"), "R/M"},
                                        {QStringLiteral("旋变DOSLOT"), QStringLiteral("0"), "--"},
                                        {QStringLiteral("Iq设置电流"), "-0.01", ""}});
    const QStringList lines = table.split('\n', Qt::SkipEmptyParts);
    // An ASSERT, since an empty table would let the loop below pass without checking a line.
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // The value starts after the widest caption (旋变DOSLOT: 4 + 6) and two spaces.
        const qsizetype value = line.indexOf(QRegularExpression(QStringLiteral("  [-0-9]"))) + 2;
        // The width is counted in terminal columns, not characters: 转速 is two characters but four
        // columns, so it needs eight blanks to reach 12, and Iq设置电流 (2 + 8) needs only two.
        EXPECT_EQ(DisplayWidth(line.left(value)), 12);
        EXPECT_FALSE(line.endsWith(' ')) << "no trailing blanks after an empty unit";
    }
}

TEST(CliOutput, JsonCarriesEveryRecordOfTheKindWithItsKeyAndNumber) {
    Catalogue cat = Catalogue::Standard();
    cat.ByAddress(3, 16, 1)->setValue("65436");  // -100 rpm as the card holds it
    const QJsonObject o =
        QJsonDocument::fromJson(ValuesJson(cat, 3, kLive, QDateTime::currentDateTime())).object();
    EXPECT_EQ(o["card"].toInt(), 3);
    const QJsonArray values = o["values"].toArray();
    int live = 0;
    // The comparison adds 1 for each live row, so the expected size follows the catalogue when
    // rows are added or removed.
    for (const CatalogueRow& r : StandardCatalogue()) live += r.kind == kLive;
    ASSERT_EQ(values.size(), live);
    // Shows that the 16-1 record was met; without it a missing record would skip its checks
    // unnoticed.
    bool speed = false;
    for (const auto& v : values) {
        const QJsonObject x = v.toObject();
        if (x["key"] == "16-1") {
            speed = true;
            EXPECT_EQ(x["name"], "speed");
            EXPECT_EQ(x["caption"], QStringLiteral("转速"));
            // The stored 65436 is read as a signed 16-bit number: 65436 - 65536 = -100. The value
            // is a string and the number a JSON number, and both must carry the sign.
            EXPECT_EQ(x["value"], "-100");
            EXPECT_EQ(x["number"].toDouble(), -100.0);
        }
        if (x["key"] == "6-0") {
            EXPECT_FALSE(x.contains("number")) << "a text has no number";
        }
    }
    EXPECT_TRUE(speed);
}

TEST(CliArgs, ReadsTheLinkTheVerbAndItsWordsOrSaysWhatIsWrong) {
    struct Case {
        QStringList args;
        // Expected for refused lines too. Once the verb is known it is kept beside the error, as
        // in "live 5"; a bad link option, an unknown command or "log show" leaves kNone.
        Verb verb;
        QString error;  // part of the error; empty: none
    };
    // Some pairs mark a boundary: "stop all" is accepted but "start all" is refused, --watch goes
    // with live but not with params, and --adapter needs --serial. The -1.5 after setpoint must be
    // taken as a value, not as an option.
    const Case cases[] = {
        {{"--tcp", "127.0.0.1:2000", "live", "2", "--watch", "250", "--json"}, Verb::kLive, ""},
        {{"--serial", "/dev/ttyUSB0@115200", "--adapter", "stop", "all"}, Verb::kStop, ""},
        {{"setpoint", "1", "2", "-1.5"}, Verb::kSetpoint, ""},
        {{"log", "tail", "-n", "3"}, Verb::kLogTail, ""},
        {{"set", "1", "maxcurr=20", "4-2=1.5"}, Verb::kSet, ""},
        {{}, Verb::kNone, QStringLiteral("缺少命令")},
        {{"live"}, Verb::kLive, QStringLiteral("用法")},
        {{"live", "5"}, Verb::kLive, QStringLiteral("卡号应为 1 到 4")},
        {{"start", "all"}, Verb::kStart, QStringLiteral("卡号应为 1 到 4")},
        {{"params", "1", "--watch", "100"}, Verb::kParams, QStringLiteral("不接受选项")},
        {{"live", "1", "--watch", "0"}, Verb::kLive, QStringLiteral("正整数")},
        {{"set", "1", "maxcurr"}, Verb::kSet, QStringLiteral("名称=值")},
        {{"--tcp", "127.0.0.1", "live", "1"}, Verb::kNone, QStringLiteral("主机:端口")},
        {{"--tcp", "127.0.0.1:1", "--serial", "x", "live", "1"},
         Verb::kNone,
         QStringLiteral("只能给出一个")},
        {{"--adapter", "live", "1"}, Verb::kNone, QStringLiteral("--serial")},
        {{"log", "show"}, Verb::kNone, QStringLiteral("export 或 tail")},
        {{"frob", "1"}, Verb::kNone, QStringLiteral("未知的命令 frob")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Invocation inv = ParseArguments(c.args);
        EXPECT_EQ(inv.verb, c.verb);
        // An empty expected text needs its own branch, because contains() is true for an empty
        // string and would let any error through.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(inv.error.isEmpty()) << inv.error.toStdString();
        } else {
            EXPECT_TRUE(inv.error.contains(c.error)) << inv.error.toStdString();
        }
    }
    // The table only shows that these lines are accepted; here the words must also land in the
    // right fields.
    const Invocation live =
        ParseArguments({"--tcp", "127.0.0.1:2000", "live", "2", "--watch", "250", "--json"});
    EXPECT_EQ(live.link.kind, LinkChoice::Kind::kTcp);
    EXPECT_EQ(live.link.port, 2000);
    EXPECT_EQ(live.card, 2);
    EXPECT_EQ(live.watchMs, 250);
    EXPECT_TRUE(live.json);
    const Invocation serial = ParseArguments({"--serial", "/dev/ttyUSB0@115200", "stop", "all"});
    // The text splits at the @: the device path before it, the baud rate after it.
    EXPECT_EQ(serial.link.serialPort, "/dev/ttyUSB0");
    EXPECT_EQ(serial.link.baud, 115200);
    EXPECT_TRUE(serial.allCards);
    // The set-point is kept as the text that was typed, with its sign.
    EXPECT_EQ(ParseArguments({"setpoint", "1", "2", "-1.5"}).value, "-1.5");
}

// The system's English kept after the program's Chinese; bytes that are not
// UTF-8 shown as they are, never replaced.
TEST(CliOutput, SystemWordsAndNamesAreShownWithNothingLost) {
    struct Case {
        const char* system;
        const char* shown;
    };
    const Case words[] = {
        {"Connection refused", "对方拒绝连接：Connection refused"},
        {"Inappropriate ioctl for device", "不是串口设备：Inappropriate ioctl for device"},
        {"file to open is a directory", "这是一个文件夹：file to open is a directory"},
        {"Something new", "系统报告：Something new"},
    };
    for (const Case& c : words)
        EXPECT_EQ(SystemWords(QString::fromUtf8(c.system)), QString::fromUtf8(c.shown));
    // Each byte that is not UTF-8 becomes a visible backslash escape, so two such names that
    // differ still look different.
    EXPECT_EQ(ShownName("card\xff\xfe.qnp"), QStringLiteral("card\\xff\\xfe.qnp"));
    // The literal is split because a hex escape takes every hex digit that follows; joined, the 1
    // would become part of the escape.
    EXPECT_EQ(ShownName("卡\xff"
                        "1"),
              QStringLiteral("卡\\xff1"));
    EXPECT_EQ(ShownName("卡1.qnp"), QStringLiteral("卡1.qnp"));
}
