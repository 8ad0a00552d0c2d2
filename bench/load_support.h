// What the measuring programs share: a prompter that never blocks, the
// process's processor time and resident memory, and qnpmsm-sim on loopback
// TCP with a settings file that points the window at it.
#pragma once

#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "operator/prompter.h"

namespace qn::bench {

// No box may stop a run: messages are printed, questions answered No.
class PrintingPrompter final : public qn::Prompter {
  public:
    void Tell(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool Ask(const QString& text) override {
        Tell(text);
        return false;
    }
};

// User and system time of this process so far, in seconds.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident memory of this process in kB, or -1.
inline long RssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

#ifdef QNPMSM_SIM
// Starts qnpmsm-sim on a free loopback port (its own options after "--tcp 0")
// and returns the port, or 0 when it did not come up.
inline int StartSimOverTcp(QProcess& sim, const QStringList& options = {}) {
    sim.setProgram(QStringLiteral(QNPMSM_SIM));
    sim.setArguments(QStringList{QStringLiteral("--tcp"), QStringLiteral("0")} + options);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    QByteArray ready;
    while (!ready.contains('\n') && sim.waitForReadyRead(10000)) ready += sim.readAll();
    const auto m = QRegularExpression(QStringLiteral("tcp=127\\.0\\.0\\.1:(\\d+)"))
                       .match(QString::fromUtf8(ready));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "qnpmsm-sim did not come up: %s\n", ready.constData());
        return 0;
    }
    return m.captured(1).toInt();
}
#endif

// A settings file that selects the network link to 127.0.0.1:port only.
inline bool WriteLoopbackIni(const QString& path, int port) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(QStringLiteral(
                       "[ipset]\nsvrip=127.0.0.1\nsvrprt=%1\n[conselect]\nusecom=0\nuseip=1\n")
                       .arg(port)
                       .toUtf8()) > 0;
}

}  // namespace qn::bench
