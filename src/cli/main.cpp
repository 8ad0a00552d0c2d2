// qnpmsm-cli: the drive cards from a terminal, for scripts and end-of-line
// checks. One link, one verb, an exit status a script can act on.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "cli/cli_args.h"
#include "cli/cli_session.h"

namespace {

// Ctrl+C is written into a socket the event loop watches: a signal handler
// may do nothing more.
int gSignalFds[2] = {-1, -1};

void OnSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalFds[1], &b, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The window's name, so that qnpmsm.ini and the log are found in the
    // same data folder.
    QCoreApplication::setApplicationName(QStringLiteral("qnpmsm"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QNPMSM_VERSION));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const qn::cli::Invocation inv = qn::cli::ParseArguments(args);
    if (!inv.error.isEmpty()) {
        std::fprintf(stderr, "qnpmsm-cli: %s\n", inv.error.toUtf8().constData());
        return qn::cli::kUsage;
    }
    if (inv.help) {
        std::fputs(qn::cli::HelpText(inv.verb).toUtf8().constData(), stdout);
        return qn::cli::kDone;
    }
    if (inv.version) {
        std::printf("qnpmsm-cli %s\n", QNPMSM_VERSION);
        return qn::cli::kDone;
    }

    std::unique_ptr<QSocketNotifier> interrupt;
    if (inv.watchMs && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) == 0) {
        interrupt = std::make_unique<QSocketNotifier>(gSignalFds[0], QSocketNotifier::Read);
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    }

    qn::cli::Session session(inv, [](int code) { QCoreApplication::exit(code); });
    if (interrupt) {
        QObject::connect(interrupt.get(), &QSocketNotifier::activated, &session, [&session] {
            char b;
            [[maybe_unused]] const ssize_t n = ::read(gSignalFds[0], &b, 1);
            session.Interrupt();
        });
    }
    QTimer::singleShot(0, &session, &qn::cli::Session::Run);
    return QCoreApplication::exec();
}
