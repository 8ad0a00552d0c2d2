// qnpmsm-cli: the drive cards from a terminal, for scripts and end-of-line
// checks. One link, one verb, an exit status a script can act on.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

#include "catalogue/program_notice.h"
#include "cli/cli_args.h"
#include "cli/cli_decode.h"
#include "cli/cli_output.h"
#include "cli/cli_session.h"

namespace {

// A signal is written into a socket the event loop watches, and noted for a
// read that runs on the stack: a signal handler may do nothing more.
int gSignalFds[2] = {-1, -1};
volatile std::sig_atomic_t gSignal = 0;

void OnSignal(int signal) {
    gSignal = signal;
    const char b = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gSignalFds[1], &b, 1);
}

// A standard stream closed by the caller (`>&-`) is held by /dev/null opened
// only to read: a write to it fails, as it should, and the socket to the
// gateway can never become file 1 and carry the program's output.
bool HoldClosedStream(int fd) {
    if (::fcntl(fd, F_GETFD) != -1) return false;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
        ::dup2(held, fd);
        ::close(held);
    }
    return true;
}

bool Utf8(const char* arg) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(QByteArrayView(arg));
    return !decoder.hasError();
}

}  // namespace

int main(int argc, char** argv) {
    for (const int fd : {0, 1, 2}) HoldClosedStream(fd);
    // A reader that went away is a failed write, not the end of the program
    // in the middle of what it sends.
    ::signal(SIGPIPE, SIG_IGN);

    // A name is used exactly as given or not at all: a file name that is not
    // UTF-8 would be changed on its way through, so two names could meet in
    // one file.
    for (int i = 1; i < argc; ++i) {
        if (Utf8(argv[i])) continue;
        std::fprintf(
            stderr, "qnpmsm-cli: %s\n",
            (QStringLiteral("参数不是 UTF-8 文字，没有执行任何操作（文件名须为 UTF-8）：") +
             qn::cli::ShownName(QByteArray(argv[i])))
                .toUtf8()
                .constData());
        return qn::cli::kUsage;
    }

    QCoreApplication app(argc, argv);
    // The window's name, so that qnpmsm.ini and the log are found in the
    // same data folder.
    QCoreApplication::setApplicationName(QStringLiteral("qnpmsm"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QNPMSM_VERSION));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // A recording is decoded without a link or a session.
    if (!args.isEmpty() && args.first() == QLatin1String("decode"))
        return qn::cli::RunDecode(args.mid(1));
    const qn::cli::Invocation inv = qn::cli::ParseArguments(args);
    if (!inv.error.isEmpty()) {
        std::fprintf(stderr, "qnpmsm-cli: %s\n", inv.error.toUtf8().constData());
        return qn::cli::kUsage;
    }
    if (inv.help || inv.version) {
        const QByteArray text =
            inv.help ? qn::cli::HelpText(inv.verb).toUtf8()
                     : QByteArray("qnpmsm-cli " QNPMSM_VERSION "\n") + qn::kLicenceNotice;
        const bool written = std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()),
                                         stdout) == static_cast<std::size_t>(text.size()) &&
                             std::fflush(stdout) == 0;
        if (written) return qn::cli::kDone;
        std::fputs("qnpmsm-cli: 无法写出结果：标准输出已关闭或已满\n", stderr);
        return qn::cli::kOutputFailed;
    }

    std::unique_ptr<QSocketNotifier> interrupt;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) == 0) {
        ::fcntl(gSignalFds[1], F_SETFL, O_NONBLOCK);
        interrupt = std::make_unique<QSocketNotifier>(gSignalFds[0], QSocketNotifier::Read);
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    }

    qn::cli::Session session(inv, [](int code) { QCoreApplication::exit(code); });
    session.SetStopCheck([] { return gSignal != 0; });
    if (interrupt) {
        QObject::connect(interrupt.get(), &QSocketNotifier::activated, &session, [&session] {
            char b = 0;
            [[maybe_unused]] const ssize_t n = ::read(gSignalFds[0], &b, 1);
            session.Interrupt(b);
        });
    }
    QTimer::singleShot(0, &session, &qn::cli::Session::Run);
    return QCoreApplication::exec();
}
