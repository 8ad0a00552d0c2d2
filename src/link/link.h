#pragma once
// What the program sees of either link to the cards. A link owns its port or
// socket; everything it has to say leaves by signal. No widget header below
// src/link/: the window words every message.

#include <QByteArray>
#include <QObject>
#include <QString>

namespace qn {

class Link : public QObject {
    Q_OBJECT
  public:
    enum class State { Closed, Connecting, Open };
    Q_ENUM(State)

    using QObject::QObject;

    virtual bool isOpen() const = 0;
    virtual State state() const = 0;
    // Writes all of `frames`; false when the link is not open or the write
    // fails.
    virtual bool send(const QByteArray& frames) = 0;
    // Closes; emits stateChanged(Closed) once, and only if it was not closed.
    virtual void close() = 0;

  signals:
    // Whole 8-byte frames, in arrival order; never part of a frame.
    void framesReceived(QByteArray frames);
    void stateChanged(qn::Link::State state);
    // The reason of a failure, for a log; not for the operator's eyes.
    void failed(QString detail);
};

}  // namespace qn
