#pragma once
// The serial link: a serial-to-CAN adapter behind a serial port, 8N1, no
// flow control, DTR and RTS off. A port whose device goes away is closed at
// once (stateChanged(Closed), the reason by failed()). Received bytes are gathered into whole
// frames (the header check and the adapter's 16-byte records, see
// rx_assembly.h) before they leave by framesReceived.

#include <QSerialPort>

#include "link/link.h"
#include "link/rx_assembly.h"

namespace qn {

class SerialLink final : public Link {
    Q_OBJECT
  public:
    // The port's own buffer, read from the system as data comes.
    static constexpr qint64 kPortBufferBytes = 1024 * 1024;

    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // Takes the port name as typed ("COM3", "ttyUSB0", "/dev/pts/4") and the
    // rate, keeps both for later opens, and opens. An open port under the
    // same name stays open and takes the new rate; under another name it is
    // closed and opened again. The receive buffer starts empty at each open.
    // False, with the reason in errorString(), when the port cannot be opened.
    bool open(const QString& name, qint32 baud);
    // Opens with the name and rate last given (at first "COM1", 9600); does
    // nothing when open already.
    bool reopen();
    // reopen(), with the outcome by `done` from the event loop.
    void Reopen(QObject* owner, Opened done) override;

    bool send(const QByteArray& frames) override;
    void close() override;
    QString name() const override;
    bool connects() const override { return false; }

    // The name and rate last given.
    QString portName() const;
    qint32 baudRate() const;
    // Bytes of a frame or record not yet whole.
    std::size_t pendingBytes() const { return rx_.pending(); }

  private:
    bool OpenPort();
    void onReadyRead();
    void ReadMore() override;
    void onError(QSerialPort::SerialPortError error);
    // Why an open failed, from the port's error and the device file.
    LinkCause OpenCause(QSerialPort::SerialPortError error) const;

    QSerialPort port_;
    SerialRxAssembler rx_;
    QString name_ = QStringLiteral("COM1");
    qint32 baud_ = 9600;
    QString openName_;  // the name the port was opened under
};

}  // namespace qn
