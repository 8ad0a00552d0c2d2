#pragma once
// A pseudo-terminal for serial link tests: the test holds the master end
// (the "adapter"), the link opens `path`, the slave end. Raw mode, so every
// byte goes through as it is. Closing the master is a device that goes away.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <chrono>

namespace qn::test {

class Pty {
  public:
    Pty() {
        termios raw{};
        ::cfmakeraw(&raw);
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, &raw, nullptr) != 0) return;
        path = QString::fromLocal8Bit(::ttyname(slave));
        // Only the link holds the line open, as with a real port.
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    ~Pty() { Hangup(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && !path.isEmpty(); }

    bool Write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (master_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done,
                                      static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return false;
            }
        }
        return done == bytes.size();
    }

    // Whatever the link wrote, read until `n` bytes came or the time is up.
    QByteArray Read(qsizetype n, std::chrono::milliseconds timeout) {
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (master_ >= 0 && out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            const ssize_t got = ::read(master_, buf, sizeof buf);
            if (got > 0) {
                out.append(buf, got);
            } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            } else {
                break;  // EIO: nobody holds the line open
            }
        }
        return out;
    }

    // The far end goes away: the link's next read fails.
    void Hangup() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    QString path;

  private:
    int master_ = -1;
};

}  // namespace qn::test
