#pragma once
// qnpmsm-sim as the cards' end of a test: started on a free loopback port
// with its frame log in a temporary folder, stopped with the test. The log
// tells what arrived at the cards and when (monotonic ms).

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

namespace qn::test {

struct LoggedFrame {
    qint64 ms = 0;
    std::string hex;  // "01 88 08 00 00 00 00 00"
};

class SimPeer {
  public:
    // Starts the simulator (without measurement noise unless `extra` says
    // otherwise) and waits at most 10 s for its ready line.
    explicit SimPeer(QStringList extra = {}) {
        QStringList args = {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--log"),
                            LogPath()};
        if (!extra.contains(QStringLiteral("--noise"))) args << QStringLiteral("--noise") << "0";
        args << extra;
        process_.setProgram(QStringLiteral(QNPMSM_SIM));
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAll();
        ready = QString::fromUtf8(out).trimmed();
        const auto tcp =
            QRegularExpression(QStringLiteral("tcp=127\\.0\\.0\\.1:(\\d+)")).match(ready);
        if (tcp.hasMatch()) port = tcp.captured(1).toInt();
        const auto pty = QRegularExpression(QStringLiteral("pty=(\\S+)")).match(ready);
        if (pty.hasMatch()) ptyPath = pty.captured(1);
    }

    ~SimPeer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool up() const { return port > 0; }

    // Every frame logged so far, in arrival order.
    std::vector<LoggedFrame> Frames() const {
        std::vector<LoggedFrame> out;
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space <= 0 || line.size() - space - 1 != 23)
                continue;  // a line still being written
            out.push_back({line.left(space).toLongLong(), line.mid(space + 1).toStdString()});
        }
        return out;
    }

    std::vector<std::string> Hex(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto frames = Frames();
        for (std::size_t i = from; i < frames.size(); ++i) out.push_back(frames[i].hex);
        return out;
    }

    std::size_t Count() const { return Frames().size(); }

    // Handles events until the log holds at least `n` frames or `ms` passed.
    bool WaitFor(std::size_t n, int ms = 5000) const {
        return QTest::qWaitFor([&] { return Count() >= n; }, ms);
    }

    QString ready;
    int port = 0;
    QString ptyPath;

  private:
    QString LogPath() const { return dir_.filePath(QStringLiteral("frames.log")); }

    QTemporaryDir dir_;
    QProcess process_;
};

}  // namespace qn::test
