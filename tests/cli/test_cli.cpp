// qnpmsm-cli run as a user runs it, against qnpmsm-sim: every verb over
// TCP, the pseudo-terminal and the adapter's records, with the frames the
// simulator logged; the exit codes; a refused command that sends nothing;
// JSON that parses; Ctrl+C ending a --watch; the link and the log of the
// program's data folder; and the commissioning script.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <random>
#include <set>

#include "catalogue/catalogue.h"
#include "currentlog/log_store.h"
#include "link/frames.h"
#include "settings/settings_file.h"
#include "support/raw_db.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;

namespace {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

CliRun RunCli(const QStringList& args, const QString& program = QStringLiteral(QNPMSM_CLI)) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    QElapsedTimer clock;
    clock.start();
    p.start();
    CliRun r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("(did not end within 20 s)");
        return r;
    }
    r.ms = clock.elapsed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::string Show(const CliRun& r) {
    return "exit " + std::to_string(r.code) + "\nstdout:\n" + r.out.toStdString() + "stderr:\n" +
           r.err.toStdString();
}

// The frames the simulator logged since the last call, as hex.
class FrameLog {
  public:
    explicit FrameLog(QString path) : path_(std::move(path)) {}
    std::vector<std::string> Since() {
        const std::vector<LoggedFrame> all = ReadSimLog(path_);
        std::vector<std::string> out;
        for (std::size_t i = seen_; i < all.size(); ++i) {
            const QByteArray& f = all[i].frame;
            out.push_back(FrameHex(std::span(reinterpret_cast<const std::uint8_t*>(f.constData()),
                                             static_cast<std::size_t>(f.size()))));
        }
        seen_ = all.size();
        return out;
    }

  private:
    QString path_;
    std::size_t seen_ = 0;
};

// The value a live or parameter table shows for a caption or a name.
QString Cell(const QString& table, const QString& first, int column) {
    for (const QString& line : table.split('\n')) {
        const QStringList cells = line.split(' ', Qt::SkipEmptyParts);
        if (cells.size() > column && cells[0] == first) return cells[column];
    }
    return {};
}

// A simulator with a frame log in a folder of the test's own.
struct Sim {
    QTemporaryDir dir;
    SimProcess process;
    QString log;
    bool Start(QStringList args) {
        log = dir.filePath(QStringLiteral("frames.log"));
        args << QStringLiteral("--log") << log;
        return dir.isValid() && process.Start(args);
    }
    QStringList Tcp() const {
        return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(process.tcpPort)};
    }
};

}  // namespace

// --help for the program and for every verb: English, on standard output,
// exit 0, with no link and nothing else needed.
TEST(Cli, HelpForTheProgramAndEveryVerb) {
    struct Case {
        QStringList args;
        const char* usage;  // the first line starts so
    };
    const Case cases[] = {
        {{"--help"}, "Usage: qnpmsm-cli [LINK] VERB"},
        {{"live", "--help"}, "Usage: qnpmsm-cli [LINK] live CARD"},
        {{"params", "--help"}, "Usage: qnpmsm-cli [LINK] params CARD"},
        {{"set", "--help"}, "Usage: qnpmsm-cli [LINK] set CARD"},
        {{"start", "--help"}, "Usage: qnpmsm-cli [LINK] start CARD"},
        {{"stop", "--help"}, "Usage: qnpmsm-cli [LINK] stop CARD|all"},
        {{"setpoint", "-h"}, "Usage: qnpmsm-cli [LINK] setpoint CARD MODE VALUE"},
        {{"output", "--help"}, "Usage: qnpmsm-cli [LINK] output CARD INDEX"},
        {{"restore", "--help"}, "Usage: qnpmsm-cli [LINK] restore CARD --yes"},
        {{"save", "--help"}, "Usage: qnpmsm-cli [LINK] save CARD FILE"},
        {{"load", "--help"}, "Usage: qnpmsm-cli [LINK] load CARD FILE"},
        {{"log", "export", "--help"}, "Usage: qnpmsm-cli log export FILE.csv"},
        {{"log", "tail", "--help"}, "Usage: qnpmsm-cli log tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.code, 0) << Show(r);
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.usage))) << Show(r);
        EXPECT_TRUE(r.err.isEmpty()) << Show(r);
    }
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith("qnpmsm-cli " QNPMSM_VERSION "\n"));
}

// Every verb in turn, on each link, with the frames that went out.
TEST(CliSim, EveryVerbOnEveryLinkSendsItsFramesAndEndsDone) {
    struct LinkCase {
        const char* name;
        QStringList simArgs;
        bool serial;
        QStringList cliExtra;
    };
    const LinkCase links[] = {
        {"tcp", {}, false, {}},
        {"pty", {"--pty"}, true, {}},
        {"pty with the adapter's records", {"--pty", "--adapter"}, true, {"--adapter"}},
    };
    const std::string read = "02 88 64 00 00 00 00 00";
    const std::string group2 = "02 42 03 18 14 37 00 00";  // 3 pole pairs, 24 V, 20 A, 5.5 A
    for (const LinkCase& l : links) {
        SCOPED_TRACE(l.name);
        Sim sim;
        ASSERT_TRUE(sim.Start(l.simArgs));
        QStringList link = sim.Tcp();
        if (l.serial) link = QStringList{"--serial", sim.process.ptyPath + "@115200"} + l.cliExtra;
        FrameLog frames(sim.log);
        const QString file = sim.dir.filePath(QStringLiteral("card2.qnp"));

        struct Step {
            QStringList args;
            std::vector<std::string> frames;
            const char* says;  // part of standard output
        };
        const Step steps[] = {
            {{"live", "2"}, {"02 88 08 00 00 00 00 00"}, "转速"},
            {{"params", "2"}, {read}, "maxcurr"},
            {{"set", "2", "maxcurr=20", "lmtcurr=5.5"}, {read, group2, read}, "校验通过：4 个参数"},
            {{"save", "2", file}, {read}, "已保存"},
            {{"restore", "2", "--yes"}, {"02 41 02 00 55 AA 00 00"}, "恢复默认"},
            {{"load", "2", file, "--verify"}, {read, group2, read}, "校验通过：4 个参数"},
            {{"setpoint", "2", "0", "800"}, {"02 45 00 20 03 00 00 00"}, "设定值已发送到卡2"},
            {{"setpoint", "2", "2", "-1.25"}, {"02 45 02 83 FF 00 00 00"}, "设定值已发送到卡2"},
            {{"output", "2", "1"}, {"02 47 01 00 00 00 00 00"}, "输出状态 1"},
            {{"start", "2"}, {"02 46 FF 00 00 00 00 00"}, "启动命令"},
            {{"stop", "2"}, {"02 46 00 00 00 00 00 00"}, "停止命令已发送到卡2"},
            {{"stop", "all"},
             {"01 46 00 00 00 00 00 00", "02 46 00 00 00 00 00 00", "03 46 00 00 00 00 00 00",
              "04 46 00 00 00 00 00 00"},
             "停止命令已发送到卡4"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.args.join(' ').toStdString());
            const CliRun r = RunCli(link + s.args);
            ASSERT_EQ(r.code, 0) << Show(r);
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(s.says))) << Show(r);
            EXPECT_TRUE(r.err.isEmpty()) << Show(r);
            EXPECT_EQ(frames.Since(), s.frames);
        }
        // What the verbs did is what the card holds and what it shows.
        const CliRun params = RunCli(link + QStringList{"params", "2"});
        EXPECT_EQ(Cell(params.out, "2-2", 3), "20");
        EXPECT_EQ(Cell(params.out, "2-3", 3), "5.50");
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        EXPECT_TRUE(text.contains("\ncard = 2\n"));
        EXPECT_TRUE(text.contains("2-2  maxcurr    = 20")) << text.toStdString();
        const CliRun live = RunCli(link + QStringList{"live", "2"});
        ASSERT_EQ(live.code, 0) << Show(live);
        EXPECT_EQ(Cell(live.out, QStringLiteral("母线电压"), 2), "V");
        EXPECT_EQ(live.out.count('\n'), 1 + 22) << "a title and every live variable";
    }
}

// The exit codes, and a refused command sends no write: only the reads that
// the refusal needed, or nothing at all.
TEST(CliSim, ExitCodesAndRefusalsThatSendNothing) {
    Sim sim;
    ASSERT_TRUE(sim.Start({"--cards", "2", "--reject", "maxcurr"}));
    FrameLog frames(sim.log);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A set file of card 1, and one with a fault.
    const QString card1 = dir.filePath(QStringLiteral("card1.qnp"));
    ASSERT_EQ(RunCli(sim.Tcp() + QStringList{"save", "1", card1}).code, 0);
    const QString broken = dir.filePath(QStringLiteral("broken.qnp"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("format = 1\ncard = 2\n2-2 maxcurr = 300\n2-1 maxcurr = 20\n");
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo.qnp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    frames.Since();
    QTcpServer closed;  // a port nobody listens on once it is closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadPort = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    enum Sent { kNothing, kReadOnly, kAny };
    struct Case {
        QStringList args;
        bool link;  // the simulator's link goes first
        int code;
        const char* says;  // part of standard error
        Sent sent;
    };
    const Case cases[] = {
        {{}, false, 2, "缺少命令", kNothing},
        {{"frob"}, true, 2, "未知的命令", kNothing},
        {{"live", "5"}, true, 2, "卡号应为 1 到 4", kNothing},
        {{"set", "2"}, true, 2, "用法", kNothing},
        {{"--tcp", deadPort, "live", "1"}, false, 3, "无法连接网关 127.0.0.1", kNothing},
        // The system's words kept after the program's own.
        {{"--tcp", deadPort, "stop", "1"}, false, 3, "连接被拒绝（Connection refused）", kNothing},
        {{"--serial", "/dev/null", "stop", "1"},
         false,
         3,
         "无法打开串口 /dev/null：不是串口设备",
         kNothing},
        {{"--serial", dir.filePath("no-such-port"), "stop", "1"}, false, 3, "设备不存在", kNothing},
        {{"set", "2", "maxvol=300"}, true, 4, "额定电压超出范围（0 到 255）", kNothing},
        {{"set", "2", "iqkp=abc", "maxvol=20"}, true, 4, "IQ比例常数不是数字", kNothing},
        {{"set", "2", "nosuch=1"}, true, 4, "没有参数 nosuch", kNothing},
        {{"set", "2", "quansu=1"}, true, 4, "4-1", kNothing},
        {{"set", "2", "ver=102"}, true, 4, "只读", kNothing},
        {{"set", "2", "maxvol=20", "2-1=21"}, true, 4, "不止一次", kNothing},
        // Mode 2 in amperes: the card's 1500 is 1500 A, which it cannot show.
        {{"set", "2", "runmode=2"}, true, 4, "控制模式同时改为 2", kReadOnly},
        {{"set", "2", "runparm=400000"}, true, 4, "控制参数超出范围", kReadOnly},
        {{"setpoint", "2", "9", "1"}, true, 4, "控制模式应为 0 到 6", kNothing},
        {{"setpoint", "2", "2", "400"}, true, 4, "-327.68 到 327.67", kNothing},
        {{"setpoint", "2", "0", "1500.5"}, true, 4, "", kNothing},
        {{"output", "2", "2"}, true, 4, "0 或 1", kNothing},
        {{"restore", "2"}, true, 4, "--yes", kNothing},
        {{"load", "2", card1}, true, 4, "文件来自卡1", kNothing},
        {{"load", "2", broken}, true, 4, "参数文件有错误", kNothing},
        {{"load", "2", dir.filePath("missing.qnp")}, true, 4, "文件或设备不存在：", kNothing},
        // A FIFO with no writer, a folder: refused at once, never waited on.
        {{"load", "2", fifo}, true, 4, "不是普通文件", kNothing},
        {{"load", "2", dir.path()}, true, 4, "这是一个文件夹", kNothing},
        // `--` ends the options before the verb, as getopt has it.
        {{"--", "stop", "2"}, true, 0, "", kAny},
        {{"save", "1", dir.filePath("no/such/folder/x.qnp")}, true, 4, "未保存", kReadOnly},
        // A card the simulator does not have.
        {{"live", "3"}, true, 5, "卡3 在 2 秒内没有应答", kAny},
        {{"params", "4"}, true, 5, "卡4 在 2 秒内没有应答", kAny},
        // The card keeps its old maxcurr.
        {{"set", "1", "maxcurr=20", "maxvol=30"},
         true,
         5,
         "额定电流（maxcurr）已发送 20，卡中为 15",
         kAny},
        // A stop needs no answer and no question, also for a silent card.
        {{"stop", "3"}, true, 0, "", kAny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = RunCli(c.link ? sim.Tcp() + c.args : c.args);
        EXPECT_EQ(r.code, c.code) << Show(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << Show(r);
        for (const QString& line : r.err.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith("qnpmsm-cli: ")) << "one line each: " << Show(r);
        if (c.code == 5 && r.err.contains(QStringLiteral("没有应答"))) {
            EXPECT_GE(r.ms, 2000) << "the card has 2 s";
        }
        const std::vector<std::string> sent = frames.Since();
        if (c.sent == kNothing) {
            EXPECT_TRUE(sent.empty()) << sent.size() << " frames";
        }
        if (c.sent == kReadOnly) {
            for (const std::string& f : sent) EXPECT_EQ(f.substr(2, 6), " 88 64") << f;
        }
    }
}

TEST(CliSim, JsonParsesAndCarriesEveryLiveVariable) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    const CliRun r = RunCli(sim.Tcp() + QStringList{"live", "1", "--json"});
    ASSERT_EQ(r.code, 0) << Show(r);
    ASSERT_EQ(r.out.count('\n'), 1) << "one object, one line";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["card"].toInt(), 1);
    EXPECT_FALSE(o["time"].toString().isEmpty());
    std::set<QString> want, have;
    for (const CatalogueRow& row : StandardCatalogue()) {
        if (row.kind == kLive)
            want.insert(QString::fromStdString(Catalogue::AddressKey(row.group, row.subindex)) +
                        " " + QString::fromUtf8(row.caption));
    }
    std::set<QString> keys;
    for (const auto& v : o["values"].toArray()) {
        have.insert(v.toObject()["key"].toString() + " " + v.toObject()["caption"].toString());
        EXPECT_TRUE(keys.insert(v.toObject()["key"].toString()).second) << "a key names one value";
        EXPECT_FALSE(v.toObject()["name"].toString().isEmpty());
    }
    EXPECT_EQ(have, want);
    for (const auto& v : o["values"].toArray()) {
        if (v.toObject()["name"] != "busvol") continue;
        EXPECT_NEAR(v.toObject()["number"].toDouble(), 24.0, 0.5) << "the bus voltage";
    }

    const CliRun params = RunCli(sim.Tcp() + QStringList{"params", "1", "--json"});
    ASSERT_EQ(params.code, 0) << Show(params);
    const QJsonArray values =
        QJsonDocument::fromJson(params.out.toUtf8()).object()["values"].toArray();
    EXPECT_EQ(values.size(), 21);
    // A write with --json: one object saying what went out and what the verify found.
    const CliRun set = RunCli(sim.Tcp() + QStringList{"set", "1", "maxcurr=21", "--json"});
    ASSERT_EQ(set.code, 0) << Show(set);
    const QJsonObject done = QJsonDocument::fromJson(set.out.toUtf8()).object();
    EXPECT_EQ(done["outcome"].toString(), "sent");
    EXPECT_EQ(done["exit"].toInt(-1), 0);
    ASSERT_EQ(done["frames"].toArray().size(), 1);
    EXPECT_EQ(done["frames"][0]["frame"].toString(), "01 42 03 18 15 00 00 00");
    EXPECT_TRUE(done["frames"][0]["written"].toBool());
    EXPECT_EQ(done["verify"].toArray().size(), 4);
    std::set<QString> paramKeys;
    for (const auto& v : values)
        EXPECT_TRUE(paramKeys.insert(v.toObject()["key"].toString()).second)
            << "a key names one value";
}

// Ctrl+C ends a --watch between samples: exit 0, whole lines, nothing after.
// A period shorter than the transmitter's 80 ms gives samples as fast as its
// pacing allows.
TEST(CliSim, CtrlCEndsAWatchCleanly) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    for (const char* period : {"100", "10"}) {
        SCOPED_TRACE(period);
        QProcess p;
        p.start(QStringLiteral(QNPMSM_CLI),
                sim.Tcp() + QStringList{"live", "2", "--watch", period, "--json"});
        QByteArray out;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                out += p.readAllStandardOutput();
                return out.count('\n') >= 4;
            },
            10000))
            << out.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        out += p.readAllStandardOutput();
        EXPECT_TRUE(out.endsWith('\n'));
        QString previous;
        for (const QByteArray& line : out.split('\n')) {
            if (line.isEmpty()) continue;
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            EXPECT_EQ(o["values"].toArray().size(), 22);
            EXPECT_GT(o["time"].toString(), previous) << "samples in order";
            previous = o["time"].toString();
        }
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
    }
}

// A gateway that goes away ends the run at once with the link's status,
// whatever the verb was waiting for.
TEST(CliSim, AGatewayThatGoesAwayIsALinkFailure) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    QProcess p;
    p.start(QStringLiteral(QNPMSM_CLI), sim.Tcp() + QStringList{"live", "1", "--watch", "100"});
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += p.readAllStandardOutput();
            return out.contains(QStringLiteral("转速").toUtf8());
        },
        10000));
    sim.process.Stop();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 3);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("qnpmsm-cli: 链路已断开"))) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

// Output nobody can read is no success, and no refusal either: a command
// the card got ends with its own code (7) whether standard output is full or
// closed, and what was being sent still goes out whole.
TEST(CliSim, AResultThatCannotBeWrittenHasItsOwnCode) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    FrameLog frames(sim.log);
    struct Case {
        QStringList verb;
        bool closed;  // standard output closed (>&-), else /dev/full
        int code;
        std::vector<std::string> sent;  // what the simulator logged
    };
    const std::string stop = " 46 00 00 00 00 00 00";
    const Case cases[] = {
        {{"live", "1"}, false, 7, {"01 88 08 00 00 00 00 00"}},
        {{"params", "1"}, true, 7, {"01 88 64 00 00 00 00 00"}},
        {{"start", "1"}, false, 7, {"01 46 FF 00 00 00 00 00"}},
        {{"start", "1"}, true, 7, {"01 46 FF 00 00 00 00 00"}},
        {{"stop", "all"}, false, 7, {"01" + stop, "02" + stop, "03" + stop, "04" + stop}},
        {{"start", "1", "--json"}, true, 7, {"01 46 FF 00 00 00 00 00"}},
        {{"restore", "1"}, false, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb.join(' ').toStdString() + (c.closed ? " >&-" : " >/dev/full"));
        QProcess p;
        if (c.closed) {
            p.start(QStringLiteral("bash"),
                    QStringList{"-c", "exec \"$0\" \"$@\" >&-", QStringLiteral(QNPMSM_CLI)} +
                        sim.Tcp() + c.verb);
        } else {
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
            p.start(QStringLiteral(QNPMSM_CLI), sim.Tcp() + c.verb);
        }
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.code);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (c.code == 7) {
            EXPECT_TRUE(err.contains(QStringLiteral("无法写出结果"))) << err.toStdString();
        }
        EXPECT_EQ(frames.Since(), c.sent) << err.toStdString();
    }
}

// Without --tcp or --serial the link of qnpmsm.ini beside the program, as the
// window saved it; and the log database beside it.
TEST(CliSim, TheDataFolderGivesTheLinkAndTheLog) {
    Sim sim;
    ASSERT_TRUE(sim.Start({"--pty"}));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A copy of the program in a folder of its own: its files live beside it.
    const QString program = home.filePath(QStringLiteral("qnpmsm-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QNPMSM_CLI), program));
    const QString ini = home.filePath(QStringLiteral("qnpmsm.ini"));

    EXPECT_EQ(RunCli({"live", "1"}, program).code, 3) << "no settings file: no link";

    struct Case {
        const char* name;
        LinkSettings settings;
        int code;
    };
    LinkSettings network;
    network.svrip = QStringLiteral("127.0.0.1");
    network.svrprt = QString::number(sim.process.tcpPort);
    network.usecom = false;
    network.useip = true;
    LinkSettings serial = network;
    serial.comname = sim.process.ptyPath;
    serial.combaud = QStringLiteral("115200");
    serial.usecom = true;  // the serial port when both are selected
    LinkSettings none = network;
    none.useip = false;
    const Case cases[] = {
        {"network", network, 0},
        {"serial before network", serial, 0},
        {"none selected", none, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteLinkSettings(ini, c.settings).written());
        const CliRun r = RunCli({"live", "2"}, program);
        EXPECT_EQ(r.code, c.code) << Show(r);
    }

    EXPECT_EQ(RunCli({"log", "tail"}, program).code, 4) << "no log yet";
    {
        LogStore store(QDir(home.path()).filePath(QString::fromLatin1(kLogFileName)));
        ASSERT_TRUE(store.Open());
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(store.InsertCurrentRecord("1", QString::number(100 * i), "0.5", "1.0",
                                                  "-1.0", QStringLiteral("2026-01-0%1").arg(i)));
        }
    }
    const CliRun tail = RunCli({"log", "tail", "-n", "2"}, program);
    ASSERT_EQ(tail.code, 0) << Show(tail);
    const QStringList lines = tail.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << Show(tail);
    EXPECT_TRUE(lines[1].contains("200") && lines[1].contains("2026-01-02")) << Show(tail);
    EXPECT_TRUE(lines[2].contains("300") && lines[2].contains("2026-01-03")) << "newest last";

    const QString csv = home.filePath(QStringLiteral("log.csv"));
    const CliRun exported = RunCli({"log", "export", csv}, program);
    ASSERT_EQ(exported.code, 0) << Show(exported);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte-order mark for spreadsheets";
    EXPECT_EQ(bytes.count('\n'), 4) << bytes.toStdString();
    EXPECT_LT(bytes.indexOf("2026-01-03"), bytes.indexOf("2026-01-01")) << "newest first";

    const CliRun nowhere = RunCli({"log", "export", home.filePath("no/such/x.csv")}, program);
    EXPECT_EQ(nowhere.code, 4);
    EXPECT_TRUE(nowhere.err.contains(QStringLiteral("未导出"))) << Show(nowhere);
}

// The commissioning script as a line would run it: load and verify the set,
// start, check the speed, stop. A set the card does not take is never run.
TEST(CliSim, TheCommissioningScriptCommissionsCard2) {
    struct Case {
        const char* name;
        QStringList simArgs;
        int code;
        bool started;
    };
    const Case cases[] = {
        {"a card that takes the set", {}, 0, true},
        {"a card that keeps its old speed", {"--reject", "runparm"}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim;
        ASSERT_TRUE(sim.Start(c.simArgs));
        // The set to commission: card 2's own, at 1200 rpm.
        const QString set = sim.dir.filePath(QStringLiteral("card2.qnp"));
        ASSERT_EQ(RunCli(sim.Tcp() + QStringList{"save", "2", set}).code, 0);
        QFile f(set);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray text = f.readAll();
        text.replace("runparm    = 1500", "runparm    = 1200");
        f.resize(0);
        f.write(text);
        f.close();
        FrameLog frames(sim.log);
        frames.Since();

        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QNPMSM_CLI"), QStringLiteral(QNPMSM_CLI));
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"),
                     QStringList{QStringLiteral(QNPMSM_COMMISSION_SCRIPT), set} + sim.Tcp());
        ASSERT_TRUE(script.waitForFinished(60000));
        const QString out = QString::fromUtf8(script.readAll());
        EXPECT_EQ(script.exitCode(), c.code) << out.toStdString();
        const std::vector<std::string> sent = frames.Since();
        const bool started = std::count(sent.begin(), sent.end(), "02 46 FF 00 00 00 00 00") > 0;
        EXPECT_EQ(started, c.started) << out.toStdString();
        // Whatever happened, card 2 ends stopped.
        ASSERT_FALSE(sent.empty());
        EXPECT_TRUE(std::find(sent.begin(), sent.end(), "02 46 00 00 00 00 00 00") != sent.end())
            << out.toStdString();
        if (c.started) {
            const auto m = QRegularExpression(QStringLiteral("转速 (-?\\d+) R/M：合格")).match(out);
            ASSERT_TRUE(m.hasMatch()) << out.toStdString();
            EXPECT_NEAR(m.captured(1).toInt(), 1200, 24) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("卡2 调试完成"))) << out.toStdString();
        }
    }
}

namespace {

// A set file for card 3 with a change in each of its six writable groups,
// saved from `sim` and edited as a user would.
QString SixGroupFile(Sim& sim) {
    const QString file = sim.dir.filePath(QStringLiteral("card3.qnp"));
    if (RunCli(sim.Tcp() + QStringList{"save", "3", file}).code != 0) return {};
    QFile::remove(sim.dir.filePath(QStringLiteral("card3.orig")));
    if (!QFile::copy(file, sim.dir.filePath(QStringLiteral("card3.orig")))) return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return {};
    QString text = QString::fromUtf8(f.readAll());
    const std::pair<const char*, const char*> changes[] = {
        {"0-3", "1200"}, {"2-2", "20"}, {"3-1", "3000"},
        {"4-1", "2.0"},  {"48-3", "5"}, {"49-0", "0.5"},
    };
    for (const auto& [key, value] : changes) {
        const QRegularExpression line(QStringLiteral("^(%1\\s+\\S+\\s+=\\s*).*$").arg(key),
                                      QRegularExpression::MultilineOption);
        if (!line.match(text).hasMatch()) return {};
        text.replace(line, QStringLiteral("\\1") + value);
    }
    f.resize(0);
    f.write(text.toUtf8());
    return file;
}

// The frames a --json report says were written, and those it says were not.
struct Reported {
    std::vector<std::string> written, notWritten;
    int exit = -1;
    QString outcome;
};
Reported ReadReport(const QString& out) {
    Reported r;
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    r.exit = o["exit"].toInt(-1);
    r.outcome = o["outcome"].toString();
    for (const auto& v : o["frames"].toArray()) {
        const QJsonObject f = v.toObject();
        (f["written"].toBool() ? r.written : r.notWritten)
            .push_back(f["frame"].toString().toStdString());
    }
    return r;
}

// The simulator's frames without the reads, which change nothing.
std::vector<std::string> Commands(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
        if (f.substr(2, 3) != " 88") out.push_back(f);
    return out;
}

}  // namespace

// A gateway that closes after N frames, across a load, its verify and a stop
// of every card: the report names exactly the frames the gateway got, the
// others as not written, with the parameters; the exit code says "nothing
// sent" (3) only when nothing that changes a card went out, else 6.
TEST(CliSim, ALinkLostMidwayNamesExactlyTheFramesThatWentOut) {
    Sim maker;
    ASSERT_TRUE(maker.Start({}));
    const QString file = SixGroupFile(maker);
    ASSERT_FALSE(file.isEmpty());
    struct Case {
        int closeAfter;
        QStringList verb;
        int code;
        std::size_t written;
        std::size_t notWritten;
    };
    const Case cases[] = {
        {1, {"load", "3", file, "--verify"}, 3, 0, 6},  // only the read went out
        {3, {"load", "3", file, "--verify"}, 6, 2, 4},
        {7, {"load", "3", file, "--verify"}, 6, 6, 0},  // all six; the verify's read lost
        {2, {"stop", "all"}, 6, 2, 2},
        {2, {"set", "3", "maxcurr=20", "runparm=1200"}, 6, 1, 1},
    };
    for (const Case& c : cases) {
        for (const bool json : {true, false}) {
            SCOPED_TRACE(c.verb.join(' ').toStdString() + " --close-after " +
                         std::to_string(c.closeAfter) + (json ? " --json" : ""));
            Sim sim;
            ASSERT_TRUE(sim.Start({"--close-after", QString::number(c.closeAfter)}));
            FrameLog frames(sim.log);
            const CliRun r =
                RunCli(sim.Tcp() + c.verb + (json ? QStringList{"--json"} : QStringList{}));
            EXPECT_EQ(r.code, c.code) << Show(r);
            const std::vector<std::string> got = Commands(frames.Since());
            EXPECT_EQ(got.size(), c.written) << Show(r);
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("qnpmsm-cli: 链路已断开"))) << Show(r);
            if (json) {
                const Reported rep = ReadReport(r.out);
                EXPECT_EQ(rep.written, got) << Show(r);
                EXPECT_EQ(rep.notWritten.size(), c.notWritten) << Show(r);
                EXPECT_EQ(rep.exit, c.code);
                EXPECT_EQ(rep.outcome, c.written == 0     ? "not-sent"
                                       : c.notWritten > 0 ? "partly-sent"
                                                          : "sent-unconfirmed");
                for (const std::string& f : rep.notWritten)
                    EXPECT_EQ(std::count(got.begin(), got.end(), f), 0) << f;
            } else {
                // One line per frame, each saying which it was.
                std::vector<std::string> said;
                int notSaid = 0;
                for (const QString& line : r.out.split('\n')) {
                    const auto m =
                        QRegularExpression(
                            QStringLiteral("^  (已写出|未写出)  ((?:[0-9A-F]{2} ){7}[0-9A-F]{2})"))
                            .match(line);
                    if (!m.hasMatch()) continue;
                    if (m.captured(1) == QStringLiteral("已写出")) {
                        said.push_back(m.captured(2).toStdString());
                    } else {
                        ++notSaid;
                    }
                }
                if (c.written > 0) {
                    EXPECT_EQ(said, got) << Show(r);
                    EXPECT_EQ(notSaid, static_cast<int>(c.notWritten)) << Show(r);
                }
                if (c.verb[0] != "stop") {
                    // A partly sent write names the parameters that went out.
                    EXPECT_TRUE(c.written == 0 || r.out.contains(QStringLiteral("maxcurr=20")))
                        << Show(r);
                }
            }
        }
    }
}

// SIGINT or SIGTERM at several moments of a load: the run ends after the
// frame being written, and its report is what the simulator logged.
TEST(CliSim, ASignalDuringALoadStopsItAndSaysWhatWentOut) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    const QString file = SixGroupFile(sim);
    ASSERT_FALSE(file.isEmpty());
    struct Case {
        std::size_t logged;  // frames the simulator has when the signal goes
        int signal;
    };
    const Case cases[] = {{1, SIGINT}, {2, SIGINT}, {4, SIGTERM}, {6, SIGINT}, {7, SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.logged) + " frames, signal " +
                     std::to_string(c.signal));
        // The card back to the saved values first, so every run writes six groups.
        ASSERT_EQ(RunCli(sim.Tcp() + QStringList{"load", "3", sim.dir.filePath("card3.orig")}).code,
                  0);
        FrameLog frames(sim.log);
        frames.Since();
        const std::size_t before = ReadSimLog(sim.log).size();
        QProcess p;
        p.start(QStringLiteral(QNPMSM_CLI),
                sim.Tcp() + QStringList{"load", "3", file, "--verify", "--json"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadSimLog(sim.log).size() >= before + c.logged; },
                                    10000));
        // Never kill(0): a process that has ended has no id.
        ASSERT_EQ(p.state(), QProcess::Running)
            << p.exitCode() << p.readAllStandardOutput().toStdString()
            << p.readAllStandardError().toStdString();
        ASSERT_GT(p.processId(), 0);
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "not killed by the signal";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const Reported rep = ReadReport(out);
        // Whatever the link took reaches the simulator's log.
        std::vector<std::string> got;
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] {
                for (const std::string& f : Commands(frames.Since())) got.push_back(f);
                return got.size() >= rep.written.size();
            },
            5000);
        EXPECT_EQ(rep.written, got) << out.toStdString() << err.toStdString();
        // Once the card's values were in, the six writes are planned and each
        // is listed; a signal that comes before them (the first case, on a
        // busy machine) finds nothing planned and nothing written.
        const std::size_t listed = rep.written.size() + rep.notWritten.size();
        if (c.logged > 1) {
            EXPECT_EQ(listed, 6u) << out.toStdString();
        }
        EXPECT_TRUE(listed == 0 || listed == 6u) << out.toStdString();
        EXPECT_EQ(p.exitCode(), rep.written.empty() ? 130 : 6) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("已被中断"))) << err.toStdString();
    }
}

// A name whose bytes are not UTF-8 would be changed on its way through (two
// names could meet in one file): refused, with the bytes shown, and nothing
// written, read or sent.
TEST(CliSim, AFileNameThatIsNotUtf8IsRefusedNeverChanged) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    FrameLog frames(sim.log);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto run = [&](const QString& script) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CLI"), QStringLiteral(QNPMSM_CLI));
        env.insert(QStringLiteral("LINK"), sim.Tcp()[1]);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        EXPECT_TRUE(p.waitForFinished(20000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    for (const char* verb : {"save 1", "load 1", "log export"}) {
        SCOPED_TRACE(verb);
        const auto [code, err] =
            run(QStringLiteral("\"$CLI\" --tcp \"$LINK\" %1 $'card\\xff\\xfe.qnp'")
                    .arg(QString::fromLatin1(verb)));
        EXPECT_EQ(code, 2) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("card\\xff\\xfe.qnp"))) << err.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "no file made under another name";
        EXPECT_TRUE(frames.Since().empty());
    }
    // A name that is UTF-8 is used exactly, Chinese included.
    const auto [code, err] = run(QStringLiteral(
        "\"$CLI\" --tcp \"$LINK\" save 1 卡1.qnp && \"$CLI\" --tcp \"$LINK\" load 1 卡1.qnp"));
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("卡1.qnp"))));
}

// The log of the program's data folder, damaged or held by another program:
// the window's check and words, a non-zero code, and never a row that was
// not committed.
TEST(CliSim, ADamagedOrLockedLogIsSaidSoAndNoUncommittedRowIsPrinted) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString program = home.filePath(QStringLiteral("qnpmsm-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QNPMSM_CLI), program));
    const QString db = QDir(home.path()).filePath(QString::fromLatin1(kLogFileName));
    const QString csv = home.filePath(QStringLiteral("log.csv"));
    {
        RawDb raw(db);
        ASSERT_TRUE(raw.ok());
        ASSERT_TRUE(raw.Exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        ASSERT_TRUE(raw.Exec(QStringLiteral(
            "create table qncur (ID integer primary key autoincrement, cardid varchar(16), "
            "speed varchar(16), IQ varchar(16), IU varchar(16), IV varchar(16), dtim "
            "varchar(64))")));
        ASSERT_TRUE(raw.Exec(QStringLiteral(
            "insert into qncur(cardid,speed,IQ,IU,IV,dtim) "
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
            "select '1', i, '0.5', '1.0', '-1.0', '2026-01-01' from n")));
    }
    {
        // Another program's transaction, its pages already in the file.
        RawDb writer(db);
        ASSERT_TRUE(writer.Exec(QStringLiteral("PRAGMA cache_size=10")));
        ASSERT_TRUE(writer.Exec(QStringLiteral("begin exclusive")));
        ASSERT_TRUE(writer.Exec(QStringLiteral(
            "insert into qncur(cardid,speed,IQ,IU,IV,dtim) "
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
            "select '9', 'uncommitted', '', '', '', '' from n")));
        const CliRun locked = RunCli({"log", "export", csv}, program);
        EXPECT_EQ(locked.code, 8) << Show(locked);
        EXPECT_TRUE(locked.err.contains(QStringLiteral("锁定"))) << Show(locked);
        EXPECT_FALSE(QFile::exists(csv));
        const CliRun tail = RunCli({"log", "tail"}, program);
        EXPECT_EQ(tail.code, 8) << Show(tail);
        EXPECT_FALSE(tail.out.contains(QStringLiteral("uncommitted"))) << Show(tail);

        // Released while the export waits: it goes on, without those rows.
        QProcess p;
        p.start(program, {"log", "export", csv});
        QByteArray err;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                err += p.readAllStandardError();
                return err.contains(QStringLiteral("等待").toUtf8());
            },
            10000));
        ASSERT_TRUE(writer.Exec(QStringLiteral("rollback")));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.count('\n'), 5001);
        EXPECT_FALSE(bytes.contains("uncommitted"));
    }
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        std::mt19937 random(17);
        QByteArray noise(64, '\0');
        for (char& b : noise) b = static_cast<char>(random());
        ASSERT_TRUE(f.seek(f.size() / 2));
        ASSERT_EQ(f.write(noise), 64);
    }
    const CliRun exported = RunCli({"log", "export", csv}, program);
    EXPECT_EQ(exported.code, 8) << Show(exported);
    EXPECT_TRUE(exported.err.contains(QStringLiteral("记录数据库已损坏"))) << Show(exported);
    const CliRun tail = RunCli({"log", "tail", "-n", "3"}, program);
    EXPECT_EQ(tail.code, 8) << Show(tail);
    EXPECT_TRUE(tail.err.contains(QStringLiteral("记录数据库已损坏"))) << Show(tail);
    EXPECT_TRUE(tail.out.contains(QStringLiteral("5000"))) << "the newest rows still shown";
}

// A stop is the one command a signal does not cut short: the motors asked to
// stop are all stopped.
TEST(CliSim, ASignalDuringStopAllStillStopsEveryCard) {
    Sim sim;
    ASSERT_TRUE(sim.Start({}));
    FrameLog frames(sim.log);
    QProcess p;
    p.start(QStringLiteral(QNPMSM_CLI), sim.Tcp() + QStringList{"stop", "all"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadSimLog(sim.log).empty(); }, 10000));
    ASSERT_EQ(p.state(), QProcess::Running);
    ASSERT_GT(p.processId(), 0);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("仍全部发出")));
    const std::string stop = " 46 00 00 00 00 00 00";
    EXPECT_EQ(frames.Since(),
              (std::vector<std::string>{"01" + stop, "02" + stop, "03" + stop, "04" + stop}));
}
