// A link that fails says which port or gateway, and why, in words an
// operator can act on, whatever the system's own message.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>

#include "files/utf8.h"
#include "link/link_error.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "support/loopback.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using qn::LinkCause;
using qn::NetworkLink;
using qn::SerialLink;
using qn::U;
using qn::test::ClosedPort;
using qn::test::HangingListener;
using qn::test::Pty;

TEST(LinkErrors, APortThatCannotOpenIsNamedWithItsCause) {
    // The pseudo-terminal and its holder must live through the whole loop: the busy case opens the
    // same path and fails only while the holder has it open.
    Pty held;
    ASSERT_TRUE(held.ok());
    SerialLink holder;
    ASSERT_TRUE(holder.open(held.path, 115200));
    struct Case {
        const char* what;
        QString port;
        LinkCause cause;
        const char* words;
    };
    // /dev/null exists and is not held, so it separates "not a serial port" from the two other
    // causes.
    const Case cases[] = {
        {"no such device", QStringLiteral("/dev/qnpmsm-no-such-port"), LinkCause::kNoDevice,
         "设备不存在"},
        {"held by another", held.path, LinkCause::kBusy, "端口被占用"},
        {"no serial port", QStringLiteral("/dev/null"), LinkCause::kNotSerial, "不是串口设备"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SerialLink link;
        EXPECT_FALSE(link.open(c.port, 115200));
        EXPECT_EQ(link.cause(), c.cause);
        const QString text = qn::OpenFailureText(link);
        // The port is named by its path, then comes a full-width colon and the words for the
        // cause, all at the start so that an operator reads them first.
        EXPECT_TRUE(text.startsWith(U("无法打开串口 ") + c.port + U("：") + U(c.words)))
            << text.toStdString();
        // The system's own message follows, for whoever looks further.
        EXPECT_TRUE(text.contains(link.errorString())) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("ComPort1")));
    }
}

// A user who may not use the device is told what to do about it. Run as a
// user without rights to the port (nobody, when the tests run as root).
TEST(LinkErrors, APortThisUserMayNotOpenSaysHowToGetTheRight) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Kept in a variable of its own because constData() points into it and chmod needs that
    // pointer to stay valid.
    const QByteArray path = pty.path.toLocal8Bit();
    ASSERT_EQ(::chmod(path.constData(), 0), 0);
    // The block runs in a child process, so giving up root there does not touch the other tests.
    // Groups and group id are dropped before the user id, as the right to change them goes with
    // it. Exit code 3 means the rights could not be dropped, 1 a wrong result. The text goes to
    // stderr, which is unbuffered and is what the pattern is matched against.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(3);
            SerialLink link;
            const bool opened = link.open(pty.path, 115200);
            std::fputs(qn::OpenFailureText(link).toUtf8().constData(), stderr);
            std::_Exit(!opened && link.cause() == LinkCause::kPermission ? 0 : 1);
        },
        testing::ExitedWithCode(0), "权限不足：请把用户加入 dialout 组后重新登录");
}

TEST(LinkErrors, AConnectThatFailsIsNamedWithItsCause) {
    HangingListener hang;
    ASSERT_NE(hang.port, 0);
    struct Case {
        const char* what;
        quint16 port;
        // Only the unanswered connect is meant to run into its limit, so it gets a short one. The
        // long limit of the others keeps a timeout from taking the place of their own cause.
        std::chrono::milliseconds bound;
        LinkCause cause;
        const char* words;
    };
    const Case cases[] = {
        {"nothing listens", ClosedPort(), 10s, LinkCause::kRefused, "连接被拒绝"},
        {"no answer", hang.port, 300ms, LinkCause::kTimeout, "超时"},
        {"no port", 0, 10s, LinkCause::kNoAddress, "没有网关地址或端口"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkLink link;
        QObject owner;
        // Stays empty until the callback runs, which tells "no result yet" from a failure. The
        // callback writes to it by reference, so it has to outlive the wait below.
        std::optional<NetworkLink::ConnectResult> got;
        link.connectTo(
            QStringLiteral("127.0.0.1"), c.port, &owner,
            [&](NetworkLink::ConnectResult r) { got = r; }, c.bound);
        // Runs the event loop while it waits, for longer than the largest limit of 10 s, so the
        // link's own limit ends first. The ASSERT protects the dereference after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 15000));
        EXPECT_EQ(*got, NetworkLink::ConnectResult::kFailed);
        EXPECT_EQ(link.cause(), c.cause);
        const QString text = qn::OpenFailureText(link);
        EXPECT_TRUE(text.startsWith(U("无法连接网关 127.0.0.1:%1：%2").arg(c.port).arg(U(c.words))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("IdTCPClient1")));
    }
}

// An open link that ends by itself says so, and why.
TEST(LinkErrors, ALinkThatWentAwayIsNamedWithItsCause) {
    {
        SCOPED_TRACE("the port's device went away");
        // Held by pointer so that the device can be closed in the middle of the test while the
        // link is still open.
        auto pty = std::make_unique<Pty>();
        SerialLink link;
        ASSERT_TRUE(link.open(pty->path, 115200));
        // Copied before the reset, since the text checked below must still name the port after its
        // Pty is gone.
        const QString path = pty->path;
        pty.reset();  // the adapter pulled
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 3000));
        EXPECT_EQ(link.cause(), LinkCause::kGone);
        EXPECT_TRUE(qn::DropText(link).startsWith(U("串口 ") + path + U(" 已断开：设备已断开")))
            << qn::DropText(link).toStdString();
    }
    {
        SCOPED_TRACE("the gateway closed the connection");
        QTcpServer server;
        // Port 0 lets the system choose a free one; serverPort() then gives the number that was
        // chosen.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        NetworkLink link;
        QObject owner;
        link.connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), &owner, [](auto) {});
        QTcpSocket* peer = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // nextPendingConnection() gives null until a connection has arrived, so it is
                // asked again on each pass and no more once a peer is held. Both ends must be up
                // before the peer closes, or the test would see a failed connect and not a drop.
                if (!peer) peer = server.nextPendingConnection();
                return link.isOpen() && peer;
            },
            5000));
        peer->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 3000));
        EXPECT_EQ(link.cause(), LinkCause::kClosedByPeer);
        EXPECT_TRUE(qn::DropText(link).startsWith(
            U("网关 127.0.0.1:%1 已断开：网关关闭了连接").arg(server.serverPort())))
            << qn::DropText(link).toStdString();
    }
}

}  // namespace
