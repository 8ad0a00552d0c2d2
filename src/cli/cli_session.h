#pragma once
// One run of qnpmsm-cli: opens the one link, does the verb, and says how it
// ended. Everything is a step on the event loop (the link's signals, the
// transmitter's outcomes, a deadline), never a wait on the stack, so Ctrl+C
// and a silent card end it as cleanly as success does.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/cli_args.h"
#include "link/frame_decoder.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"

namespace qn::cli {

class Session final : public QObject {
    Q_OBJECT
  public:
    // A card has this long after the request went out to send every frame
    // of a read.
    static constexpr int kAnswerMs = 2000;
    // A gateway that has not accepted the connection by then is not there.
    static constexpr int kConnectMs = 5000;

    using Finished = std::function<void(int code)>;

    Session(Invocation invocation, Finished finished, QObject* parent = nullptr);
    ~Session() override;

    // Starts the verb; `finished` runs once, from the event loop.
    void Run();
    // Ctrl+C: a --watch ends after the sample it printed last (exit 0).
    void Interrupt();

  private:
    // A parameter's new text, by its place (group, subindex).
    using Overrides = std::map<std::pair<int, int>, std::string>;

    // Standard output; a failed write ends the run (exit 4).
    void Say(const QString& text);
    void SayBytes(const QByteArray& bytes);
    void Finish(int code);
    void Fail(int code, const QString& why);
    void OpenLink(std::function<void()> then);
    void LinkUp(std::function<void()> then);
    // Asks the card and runs `done` once every group of the read is in.
    void ReadCard(std::uint8_t selector, std::function<void()> done);
    void FrameWritten(const QByteArray& frame);
    void Heard(const std::vector<RecordUpdate>& updates);
    void ReadTimedOut();
    // One command frame; `sent` once the link took it.
    void Command(const DeviceFrame& frame, std::function<void()> sent);
    void SendWrites(const SendList& frames, bool verify, const QString& done);
    void Verify(const std::vector<DeviceFrame>& writes);

    void Live();
    void WatchNext();
    void Params();
    void Set();
    void Load();
    void Save();
    void Setpoint();
    void Output();
    void Stop();
    void LogExport();
    void LogTail();

    // The texts of the card's parameter grid as it would show `cat`, with
    // `overrides` typed over them; entry 0 the title row.
    static std::vector<std::string> GridTexts(const Catalogue& cat, int card,
                                              const Overrides& overrides);

    Invocation inv_;
    Finished finished_;
    bool done_ = false;
    bool stopping_ = false;  // Ctrl+C during a --watch
    Catalogue cat_;
    SerialLink serial_;
    NetworkLink network_;
    bool useSerial_ = false;
    bool useNetwork_ = false;
    Transmitter tx_;
    FrameDecoder decoder_;
    bool linkUp_ = false;
    bool afterWrite_ = false;  // the read under way verifies frames already sent

    struct Read {
        bool active = false;
        QByteArray request;
        bool started = false;  // the request went out: the groups count from now
        std::vector<int> groups;
        std::uint32_t got = 0;
        std::function<void()> done;
    };
    Read read_;
    QTimer deadline_;
    QTimer nextSample_;
    QElapsedTimer sampleClock_;
};

}  // namespace qn::cli
