#include "link/serial_link.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "link/later.h"

namespace qn {

SerialLink::SerialLink(QObject* parent) : Link(parent), port_(this) {
    port_.setReadBufferSize(kPortBufferBytes);
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() {
    // Going away says nothing: whoever listens may be half destroyed too.
    port_.disconnect(this);
    if (port_.isOpen()) port_.close();
}

bool SerialLink::open(const QString& name, qint32 baud) {
    name_ = name;
    baud_ = baud;
    if (port_.isOpen()) {
        if (name == openName_) {
            // The same port: it stays open and takes the new rate. A line
            // without a rate (a pseudo-terminal) refuses it, and still works.
            port_.setBaudRate(baud);
            port_.clearError();
            return true;
        }
        close();
    }
    return OpenPort();
}

bool SerialLink::reopen() {
    if (port_.isOpen()) return true;
    return OpenPort();
}

void SerialLink::Reopen(QObject* owner, Opened done) {
    const bool open = reopen();
    Later(owner, [done = std::move(done), open] { done(open); });
}

bool SerialLink::OpenPort() {
    // Bytes from before would misalign the first frames of this opening.
    rx_.Clear();
    port_.setPortName(name_);
    port_.setBaudRate(baud_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        Fail(OpenCause(port_.error()), port_.errorString());
        return false;
    }
    // An adapter must not see DTR or RTS raised. A pseudo-terminal has no
    // modem lines and refuses both: that is no reason not to use it.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.clearError();
    openName_ = name_;
    ClearError();
    SetState(State::Open);
    return true;
}

bool SerialLink::send(const QByteArray& frames) {
    if (!isOpen()) return false;
    if (port_.write(frames) != frames.size()) return false;
    // Out now, not on the next turn of the loop: a dead line shows here.
    port_.flush();
    return isOpen();
}

void SerialLink::close() {
    if (port_.isOpen()) port_.close();
    SetState(State::Closed);
}

LinkCause SerialLink::OpenCause(QSerialPort::SerialPortError error) const {
    // As the toolkit finds the device: a bare name is under /dev.
    const QString path =
        name_.startsWith(QLatin1Char('/')) ? name_ : QStringLiteral("/dev/") + name_;
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return LinkCause::kNoDevice;
        case QSerialPort::PermissionError: {
            // The toolkit says "permission" also for a port locked or held
            // exclusively by another program: the file's own rights tell which.
            const QByteArray file = QFile::encodeName(path);
            if (!QFileInfo::exists(path)) return LinkCause::kNoDevice;
            if (::access(file.constData(), R_OK | W_OK) != 0) return LinkCause::kPermission;
            return LinkCause::kBusy;
        }
        case QSerialPort::OpenError:
            return LinkCause::kBusy;
        case QSerialPort::UnsupportedOperationError:
            return LinkCause::kNotSerial;
        default:
            break;
    }
    // A file that is no terminal ("Inappropriate ioctl for device").
    if (QFileInfo(path).isFile() || port_.errorString().contains(QLatin1String("ioctl")))
        return LinkCause::kNotSerial;
    return LinkCause::kOther;
}

QString SerialLink::name() const {
    return QCoreApplication::translate("qn::LinkError", "串口 %1").arg(name_);
}

QString SerialLink::portName() const {
    return name_;
}

qint32 SerialLink::baudRate() const {
    return baud_;
}

void SerialLink::onReadyRead() {
    // As the network link: taken now, handed on in slices, and left in the
    // port's bounded buffer while the backlog is full.
    while (!BacklogFull() && port_.isOpen() && port_.bytesAvailable() > 0) {
        const QByteArray chunk = port_.read(kMaxBacklogBytes - backlogBytes());
        EmitFrames(rx_.Feed({reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                             static_cast<std::size_t>(chunk.size())},
                            NowMs()));
    }
}

void SerialLink::ReadMore() {
    if (port_.isOpen() && port_.bytesAvailable() > 0) onReadyRead();
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    // The device went away (an adapter pulled, the far end of a
    // pseudo-terminal closed). Qt reports a read error on every pass of the
    // loop until the port is closed, so it is closed at the first.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
    if (!port_.isOpen()) return;
    Fail(LinkCause::kGone, port_.errorString());
    close();
}

}  // namespace qn
