// qnpmsm-sim: four drive cards with their motors behind a TCP gateway on
// 127.0.0.1 and, on request, a pseudo-terminal that stands for the serial
// adapter.

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/program_notice.h"
#include "sim/options.h"
#include "sim/server.h"

namespace {

int gSignalFds[2] = {-1, -1};

// Only a write is safe here; the event loop does the rest.
void OnSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalFds[1], &b, 1);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    QCoreApplication app(argc, argv);

    const qn::sim::ParseResult parsed = qn::sim::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "qnpmsm-sim: %s\n%s", parsed.error.c_str(), qn::sim::Usage().c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(qn::sim::Usage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::fputs("qnpmsm-sim " QNPMSM_VERSION "\n", stdout);
        std::fputs(qn::kLicenceNotice, stdout);
        return 0;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) {
        std::perror("qnpmsm-sim: socketpair");
        return 1;
    }
    QSocketNotifier signalNotifier(gSignalFds[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(gSignalFds[0], &b, 1);
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client that vanished is no reason to die

    int rc = 0;
    {
        qn::sim::SimServer server(parsed.options);
        std::string error;
        if (!server.Start(error)) {
            std::fprintf(stderr, "qnpmsm-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", server.ReadyLine().c_str());
        std::fflush(stdout);
        rc = app.exec();
    }  // the server removes its link and closes its log here
    return rc;
}
