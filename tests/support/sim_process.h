#pragma once
// qnpmsm-sim as the peer of a test: started with the test's switches on a
// free loopback port (and a pseudo-terminal when asked), stopped or killed
// by the test. Its path is compiled in as QNPMSM_SIM.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace qn::test {

class SimProcess {
  public:
    // False when the simulator did not report ready within 10 s.
    bool Start(QStringList args) {
        args.prepend(QStringLiteral("0"));
        args.prepend(QStringLiteral("--tcp"));
        proc_.setProgram(QStringLiteral(QNPMSM_SIM));
        proc_.setArguments(args);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start();
        if (!proc_.waitForStarted(10000)) return false;
        QByteArray out;
        while (!out.contains('\n')) {
            if (!proc_.waitForReadyRead(10000)) return false;
            out += proc_.readAllStandardOutput();
        }
        const QString line = QString::fromUtf8(out);
        const auto tcp =
            QRegularExpression(QStringLiteral("tcp=127\\.0\\.0\\.1:(\\d+)")).match(line);
        const auto pty = QRegularExpression(QStringLiteral("pty=(\\S+)")).match(line);
        if (!tcp.hasMatch()) return false;
        tcpPort = static_cast<quint16>(tcp.captured(1).toUInt());
        if (pty.hasMatch()) ptyPath = pty.captured(1);
        return true;
    }

    // SIGTERM: an orderly end (sockets closed with FIN).
    void Stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) Kill();
    }
    // SIGKILL: the process is gone at once, its pty and sockets with it.
    void Kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.kill();
        proc_.waitForFinished(5000);
    }

    ~SimProcess() { Kill(); }

    quint16 tcpPort = 0;
    QString ptyPath;

  private:
    QProcess proc_;
};

// One line of the simulator's --log: when it took the frame, and the frame.
struct LoggedFrame {
    qint64 ms = 0;
    QByteArray frame;  // 8 raw bytes
};

inline std::vector<LoggedFrame> ReadSimLog(const QString& path) {
    std::vector<LoggedFrame> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.size() != 9) continue;
        LoggedFrame l;
        l.ms = words[0].toLongLong();
        for (int i = 1; i < 9; ++i) l.frame.append(static_cast<char>(words[i].toUInt(nullptr, 16)));
        out.push_back(l);
    }
    return out;
}

}  // namespace qn::test
