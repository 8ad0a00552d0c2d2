#pragma once
// Loopback TCP helpers for link tests: a port where nothing listens, and a
// listener that never completes a connection (its queue is full, so the
// kernel drops further SYNs and a connect hangs). 127.0.0.1 only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpServer>
#include <vector>

namespace qn::test {

// A port that was free a moment ago: connecting to it is refused.
inline quint16 ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Settings of a window with no link at start. Should one connect anyway, it
// reaches a loopback port where nothing listens, never the built-in gateway.
inline QByteArray NoLinkIni() {
    return "[ipset]\nsvrip=127.0.0.1\nsvrprt=" + QByteArray::number(ClosedPort()) +
           "\n[conselect]\nusecom=0\nuseip=0\n";
}

class HangingListener {
  public:
    HangingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 0) != 0) return;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Fill the accept queue; never accept.
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
        ::usleep(50000);
    }
    ~HangingListener() {
        for (const int c : fillers_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    HangingListener(const HangingListener&) = delete;
    HangingListener& operator=(const HangingListener&) = delete;

    quint16 port = 0;

  private:
    int fd_ = -1;
    std::vector<int> fillers_;
};

}  // namespace qn::test
