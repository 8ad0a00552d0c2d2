#pragma once
// The gateway and the serial line in front of the simulated cards: a TCP
// server on 127.0.0.1 and a pseudo-terminal, both carrying raw 8-byte
// frames, and the timer that advances the motor models in real time (or,
// in lockstep, the frames that do).

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "sim/cards.h"
#include "sim/options.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace qn::sim {

class SimServer : public QObject {
    Q_OBJECT
  public:
    explicit SimServer(const SimOptions& options, QObject* parent = nullptr);
    ~SimServer() override;

    // Listens, opens the pseudo-terminal and starts the models; false, with
    // the reason, when one of them cannot be had.
    bool Start(std::string& error);

    quint16 tcpPort() const;
    const std::string& ptyPath() const { return ptyPath_; }
    // The one line printed when everything is up.
    std::string ReadyLine() const;

  private:
    using Clock = std::chrono::steady_clock;

    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    // One end the frames come from: a TCP connection or the pseudo-terminal.
    struct Peer {
        LinkKind kind = LinkKind::kTcp;
        QPointer<QTcpSocket> socket;
        std::vector<std::uint8_t> rx;  // the start of a frame not yet whole
        Clock::time_point lastRx;
        long frames = 0;
        bool closing = false;  // --close-after reached: no more frames taken
        std::deque<Pending> queue;
        std::size_t queuedBytes = 0;
        Clock::time_point lineFree;  // no write is due before this
        QTimer timer;                // fires when the queue's first write is due
    };

    void OnNewConnection();
    void OnAcceptError();
    void OnTick();
    void OnPtyReadable();
    void ReadSocket(Peer& p);
    void Receive(Peer& p, const std::uint8_t* data, std::size_t n);
    void Queue(Peer& p, std::vector<Chunk> chunks);
    void Flush(Peer& p);
    void Write(Peer& p, const std::vector<std::uint8_t>& bytes);
    void CatchUp();
    void LogFrame(const DeviceFrame& f);
    bool OpenPty(std::string& error);
    void WatchPtyReaders();
    bool PtyHasReader();
    int PtyLineRate() const;
    // --fault-card: trips the card once it has run long enough.
    void CheckFault();
    // --replay: the recording's frames that are due go to every client.
    void StartReplay();
    void PlayDue();
    void Broadcast(const std::vector<std::uint8_t>& bytes);

    SimOptions o_;
    CardRack rack_;
    std::uint64_t noise_;
    Clock::time_point start_;
    QTimer tick_;
    QTcpServer* tcp_ = nullptr;
    std::list<std::unique_ptr<Peer>> peers_;
    std::unique_ptr<Peer> pty_;
    int master_ = -1, slave_ = -1;
    QSocketNotifier* ptyNotifier_ = nullptr;
    // Opens and closes of the pty by clients (ours is not counted): while
    // none has it open, what we write is gone, as on a closed port.
    int ptyWatch_ = -1;
    int ptyReaders_ = 0;
    bool ptyReadersKnown_ = false;
    QSocketNotifier* ptyWatchNotifier_ = nullptr;
    std::string ptyPath_;
    bool linkMade_ = false;
    std::FILE* log_ = nullptr;

    std::int64_t faultRunSince_ = -1;  // model steps at the start it follows; -1: not running
    bool faultDone_ = false;           // tripped since that start

    struct ReplayFrame {
        std::int64_t atMs;  // after the first frame, at the recorded pace
        DeviceFrame frame;
    };
    std::vector<ReplayFrame> replay_;
    std::size_t replayNext_ = 0;
    bool replayStarted_ = false;
    Clock::time_point replayStart_;
    QTimer replayTimer_;
};

}  // namespace qn::sim
