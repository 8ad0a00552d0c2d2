// The program as an engineer gets it: installed with `cmake --install` into a
// temporary prefix and started from there, offscreen. Every settings file a
// test writes points at 127.0.0.1; the gateway's default address is never
// contacted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "files/utf8.h"

namespace {

using qn::U;

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// A program that ends by itself within 30 s.
Ran RunToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Settings that connect the network link to 127.0.0.1:port at start.
QByteArray LoopbackIni(quint16 port) {
    return QStringLiteral("[ipset]\nsvrip=127.0.0.1\nsvrprt=%1\n[conselect]\nusecom=0\nuseip=1\n")
        .arg(port)
        .toUtf8();
}

class Installed : public testing::Test {
  protected:
    // One installation for every test here: it is only read.
    static void SetUpTestSuite() {
        root_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(root_->isValid());
        // Others may look in: a test runs a copy as another user.
        ::chmod(QFile::encodeName(root_->path()).constData(), 0755);
        prefix_ = root_->filePath(QStringLiteral("prefix"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QNPMSM_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(QNPMSM_BUILD_DIR),
                       QStringLiteral("--prefix"), prefix_});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }
    static void TearDownTestSuite() { root_.reset(); }

    static QString InPrefix(const QString& relative) { return QDir(prefix_).filePath(relative); }

    // The environment of a program started from a terminal with nothing to
    // show a window on: no display, no platform chosen. Should it open a
    // window all the same, its settings select no link.
    static QProcessEnvironment Terminal(const char* lang) {
        const QString home = root_->filePath(QStringLiteral("terminal-home"));
        const QString data = QDir(home).filePath(QStringLiteral(".local/share/qnpmsm"));
        EXPECT_TRUE(QDir().mkpath(data));
        EXPECT_TRUE(WriteFile(QDir(data).filePath(QStringLiteral("qnpmsm.ini")),
                              "[ipset]\nsvrip=127.0.0.1\n[conselect]\nusecom=0\nuseip=0\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL",
                              "LC_MESSAGES", "XDG_DATA_HOME"}) {
            env.remove(QString::fromLatin1(v));
        }
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
        return env;
    }
    static QString Program() { return InPrefix(QStringLiteral("bin/qnpmsm")); }

    static std::unique_ptr<QTemporaryDir> root_;
    static QString prefix_;
};

std::unique_ptr<QTemporaryDir> Installed::root_;
QString Installed::prefix_;

TEST_F(Installed, EveryFileInItsPlace) {
    for (const char* file :
         {"bin/qnpmsm", "bin/qnpmsm-sim", "bin/qnpmsm-cli", "share/applications/qnpmsm.desktop",
          "share/icons/hicolor/scalable/apps/qnpmsm.svg", "share/doc/qnpmsm/README.md",
          "share/doc/qnpmsm/copyright", "share/doc/qnpmsm/changelog.gz",
          "share/man/man1/qnpmsm.1.gz", "share/man/man1/qnpmsm-sim.1.gz",
          "share/man/man1/qnpmsm-cli.1.gz"}) {
        EXPECT_TRUE(QFileInfo(InPrefix(QString::fromLatin1(file))).isFile()) << file;
    }
    for (const char* program : {"bin/qnpmsm", "bin/qnpmsm-sim", "bin/qnpmsm-cli"}) {
        EXPECT_TRUE(QFileInfo(InPrefix(QString::fromLatin1(program))).isExecutable()) << program;
    }
    // Each PNG is as large as the folder it is in says.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        QImageReader png(
            InPrefix(QStringLiteral("share/icons/hicolor/%1x%1/apps/qnpmsm.png").arg(size)));
        EXPECT_EQ(png.format(), QByteArray("png"));
        EXPECT_EQ(png.size(), QSize(size, size));
    }
    // The desktop entry starts the installed program and names its icon.
    QSettings entry(InPrefix(QStringLiteral("share/applications/qnpmsm.desktop")),
                    QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("qnpmsm"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("qnpmsm"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
}

// --help and --version need no display; the language follows the desktop's
// unless --lang says otherwise; a wrong option starts nothing.
TEST_F(Installed, HelpVersionAndLanguageOnTheCommandLine) {
    struct Case {
        const char* name;
        QStringList args;
        const char* lang;  // LANG of the terminal
        int exitCode;
        const char* out;  // in stdout
        const char* err;  // in stderr
    };
    const QString version = QStringLiteral("qnpmsm " QNPMSM_VERSION "\n");
    const Case cases[] = {
        {"help in English", {"--help"}, "C.UTF-8", 0, "Displays this help.", ""},
        {"help on a Chinese desktop", {"-h"}, "zh_CN.UTF-8", 0, "显示这份帮助。", ""},
        {"--lang en on a Chinese desktop",
         {"--lang", "en", "--help"},
         "zh_CN.UTF-8",
         0,
         "--lang <zh|en>  Language of the window",
         ""},
        {"--lang zh on an English desktop",
         {"--lang", "zh", "--help"},
         "en_US.UTF-8",
         0,
         "选项：",
         ""},
        {"--lang=en", {"--lang=en", "--help"}, "zh_CN.UTF-8", 0, "Displays this help.", ""},
        {"version", {"--version"}, "C.UTF-8", 0, "qnpmsm " QNPMSM_VERSION, ""},
        {"no such language", {"--lang", "fr"}, "C.UTF-8", 2, "", "No such language: \"fr\""},
        {"no such language, in Chinese", {"--lang", "de"}, "zh_CN.UTF-8", 2, "", "没有这种语言"},
        {"--lang without its value", {"--lang"}, "C.UTF-8", 2, "", "--help to see the options"},
        {"an option nobody knows", {"--bogus", "--version"}, "C.UTF-8", 2, "", "bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = RunToEnd(Program(), c.args, Terminal(c.lang));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(U(c.out))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(U(c.err))) << r.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
    }
    EXPECT_EQ(RunToEnd(Program(), {QStringLiteral("--version")}, Terminal("C.UTF-8"))
                  .out.section(QLatin1Char('\n'), 0, 0, QString::SectionIncludeTrailingSep),
              version);
}

// A language is a file: a qnpmsm_de.qm in the prefix's translations folder
// is offered by --help, taken by --lang de and by a German desktop.
TEST_F(Installed, ATranslationFileIsALanguage) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString program = prefix.filePath(QStringLiteral("bin/qnpmsm"));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("share/qnpmsm/translations"))));
    ASSERT_TRUE(QFile::copy(Program(), program));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QNPMSM_GERMAN_QM),
                    prefix.filePath(QStringLiteral("share/qnpmsm/translations/qnpmsm_de.qm"))));
    struct Case {
        const char* name;
        QStringList args;
        const char* lang;
        const char* out;
    };
    const Case cases[] = {
        {"offered", {"--help"}, "C.UTF-8", "--lang <zh|de|en>"},
        {"named in its own words", {"--help"}, "C.UTF-8", "de Deutsch"},
        {"asked for", {"--lang", "de", "--help"}, "C.UTF-8", "Zeigt diese Hilfe an."},
        {"the desktop's", {"--help"}, "de_DE.UTF-8", "Zeigt diese Hilfe an."},
        {"English still compiled in",
         {"--lang", "en", "--help"},
         "de_DE.UTF-8",
         "Displays this help."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = RunToEnd(program, c.args, Terminal(c.lang));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(U(c.out))) << r.out.toStdString();
    }
    // Without the file there is no such language.
    const Ran r =
        RunToEnd(Program(), {QStringLiteral("--lang"), QStringLiteral("de")}, Terminal("C.UTF-8"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("zh|en"))) << r.err.toStdString();
}

// Each program says its version and under which licence it may be used,
// changed and passed on, and that it comes without warranty.
TEST_F(Installed, EveryProgramNamesItsVersionAndLicence) {
    for (const char* program : {"qnpmsm", "qnpmsm-sim", "qnpmsm-cli"}) {
        SCOPED_TRACE(program);
        const Ran r = RunToEnd(InPrefix(QStringLiteral("bin/") + QLatin1String(program)),
                               {QStringLiteral("--version")}, Terminal("C.UTF-8"));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QLatin1String(program) + QStringLiteral(" " QNPMSM_VERSION));
        EXPECT_TRUE(r.out.contains(QStringLiteral("GPL-3.0-or-later"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("NO WARRANTY"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// The installed command line finds the window's files in the user's data
// folder: here settings that select no link, so a verb that needs one ends
// with the link's status and names the file it read.
TEST_F(Installed, TheCommandLineReadsTheWindowsSettings) {
    const QString cli = InPrefix(QStringLiteral("bin/qnpmsm-cli"));
    const Ran help = RunToEnd(cli, {QStringLiteral("--help")}, Terminal("zh_CN.UTF-8"));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Usage: qnpmsm-cli"))) << "English help";
    const Ran live =
        RunToEnd(cli, {QStringLiteral("live"), QStringLiteral("1")}, Terminal("C.UTF-8"));
    EXPECT_EQ(live.exitCode, 3) << live.err.toStdString();
    EXPECT_TRUE(live.err.contains(QStringLiteral("terminal-home/.local/share/qnpmsm/qnpmsm.ini")))
        << live.err.toStdString();
    EXPECT_TRUE(live.err.contains(QStringLiteral("没有选择链路"))) << live.err.toStdString();
}

// Where qnpmsm.ini and qnpmsmadmindb live. The folder the program should use
// holds settings that connect it to one loopback listener, the other folder
// settings that connect it to another: the listener that is called names the
// file that was read, and the log database is made beside it.
TEST_F(Installed, SettingsAndLogFolder) {
    enum class Copy { Installed, WritableFolder, ReadOnlyFolder };
    struct Case {
        const char* name;
        Copy copy;
        bool besideTheProgram;
    };
    const Case cases[] = {
        {"installed (its prefix holds our desktop entry)", Copy::Installed, false},
        {"a copy in a folder it may write", Copy::WritableFolder, true},
        {"a copy in a folder it may not write", Copy::ReadOnlyFolder, false},
    };
    // Root may write any folder: the read-only case then runs as nobody.
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(root_->filePath(QStringLiteral("case-XXXXXX")));
        ASSERT_TRUE(dir.isValid());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const bool asNobody = root && c.copy == Copy::ReadOnlyFolder;
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString data = QDir(home).filePath(QStringLiteral(".local/share/qnpmsm"));
        ASSERT_TRUE(QDir().mkpath(data));

        QString program = Program();
        if (c.copy != Copy::Installed) {
            const QString folder = dir.filePath(QStringLiteral("portable"));
            ASSERT_TRUE(QDir().mkpath(folder));
            program = QDir(folder).filePath(QStringLiteral("qnpmsm"));
            ASSERT_TRUE(QFile::copy(QStringLiteral(QNPMSM_PROGRAM), program));
        }
        const QString beside = QFileInfo(program).absolutePath();
        // In the installed case this writes into the prefix's bin: a file
        // that must never be read.
        const QString used = c.besideTheProgram ? beside : data;
        const QString unused = c.besideTheProgram ? data : beside;

        QTcpServer wanted, unwanted;
        ASSERT_TRUE(wanted.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(unwanted.listen(QHostAddress::LocalHost, 0));
        const QString usedIni = QDir(used).filePath(QStringLiteral("qnpmsm.ini"));
        const QString unusedIni = QDir(unused).filePath(QStringLiteral("qnpmsm.ini"));
        ASSERT_TRUE(WriteFile(usedIni, LoopbackIni(wanted.serverPort())));
        ASSERT_TRUE(WriteFile(unusedIni, LoopbackIni(unwanted.serverPort())));

        if (c.copy == Copy::ReadOnlyFolder) {
            ::chmod(QFile::encodeName(beside).constData(), 0555);
        }
        if (asNobody) {
            // Nobody's own home; everything else stays root's.
            for (const QString& p :
                 {home, QDir(home).filePath(QStringLiteral(".local")),
                  QDir(home).filePath(QStringLiteral(".local/share")), data, usedIni}) {
                ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0)
                    << p.toStdString();
            }
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (asNobody) {
            p.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), program});
        } else {
            p.start(program, {});
        }
        ASSERT_TRUE(p.waitForStarted(10000));

        // A start on a loaded machine may take long; only a connect that
        // never comes is a fault.
        EXPECT_TRUE(wanted.waitForNewConnection(90000))
            << "the settings beside " << used.toStdString() << " were not read";
        const QString usedLog = QDir(used).filePath(QStringLiteral("qnpmsmadmindb"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(usedLog); }, 30000));
        EXPECT_FALSE(unwanted.waitForNewConnection(100));
        EXPECT_FALSE(QFileInfo::exists(QDir(unused).filePath(QStringLiteral("qnpmsmadmindb"))));
        p.kill();
        p.waitForFinished(5000);

        // The installed prefix is shared by the cases: leave it as it was.
        QFile::remove(unusedIni);
        if (c.copy == Copy::ReadOnlyFolder) {
            ::chmod(QFile::encodeName(beside).constData(), 0755);
        }
    }
}

}  // namespace
