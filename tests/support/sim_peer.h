#pragma once
// qnpmsm-sim as the cards' end of a command test: started on a free
// loopback port with its frame log in a temporary folder, stopped with the
// test. The log tells what arrived at the cards and when (monotonic ms).

#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "link/frames.h"
#include "support/sim_process.h"

namespace qn::test {

// The least time between two requests of the standard refresh as the
// simulator's log shows it: 80 ms after the write and the 750 ms tick, less
// what a loaded machine takes off one gap when the simulator reads the
// frame before it late (it stamps a frame when it reads it). Still above the
// tick alone, so a refresh that does not wait after its write shows.
inline constexpr qint64 kRefreshGapAtLeastMs = 830 - 60;

struct HexFrame {
    qint64 ms = 0;
    std::string hex;  // "01 88 08 00 00 00 00 00"
};

class SimPeer {
  public:
    // Without measurement noise unless `extra` says otherwise.
    explicit SimPeer(QStringList extra = {}) {
        QStringList args = {QStringLiteral("--log"), LogPath()};
        if (!extra.contains(QStringLiteral("--noise"))) args << QStringLiteral("--noise") << "0";
        up_ = process_.Start(args + extra);
    }

    bool up() const { return up_; }
    int port() const { return process_.tcpPort; }
    QString ptyPath() const { return process_.ptyPath; }

    // Every frame logged so far, in arrival order.
    std::vector<HexFrame> Frames() const {
        std::vector<HexFrame> out;
        for (const LoggedFrame& l : ReadSimLog(LogPath())) {
            out.push_back({l.ms, FrameHex({reinterpret_cast<const std::uint8_t*>(l.frame.data()),
                                           static_cast<std::size_t>(l.frame.size())})});
        }
        return out;
    }

    std::vector<std::string> Hex(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto frames = Frames();
        for (std::size_t i = from; i < frames.size(); ++i) out.push_back(frames[i].hex);
        return out;
    }

    std::size_t Count() const { return Frames().size(); }

    // Handles events until the log holds at least `n` frames or `ms` passed.
    bool WaitFor(std::size_t n, int ms = 5000) const {
        return QTest::qWaitFor([&] { return Count() >= n; }, ms);
    }

  private:
    QString LogPath() const { return dir_.filePath(QStringLiteral("frames.log")); }

    QTemporaryDir dir_;
    SimProcess process_;
    bool up_ = false;
};

}  // namespace qn::test
