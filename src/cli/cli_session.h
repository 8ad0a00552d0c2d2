#pragma once
// One run of qnpmsm-cli: opens the one link, does the verb, and says how it
// ended. Everything is a step on the event loop (the link's signals, the
// transmitter's outcomes, a deadline), never a wait on the stack, so Ctrl+C
// and a silent card end it as cleanly as success does.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/parameter_texts.h"
#include "cli/cli_args.h"
#include "currentlog/log_reader.h"
#include "link/frame_decoder.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "report/report.h"
#include "station/card_model.h"
#include "station/card_read.h"
#include "station/link_control.h"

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
    // Ctrl+C (SIGINT) or SIGTERM: a --watch ends after the sample it printed
    // last (exit 0); `stop` still sends every stop; any other verb closes
    // the link at once, so no frame follows the one written last, and says
    // what went out.
    void Interrupt(int signal);
    // Asked between rows of a long read (log export), which runs on the
    // stack: true once a signal asked to stop.
    void SetStopCheck(std::function<bool()> check) { stopRequested_ = std::move(check); }

    // A frame meant to change a card, and whether it was written.
    struct Planned {
        DeviceFrame frame{};
        QString what;  // the command in words, or a group's parameters
        struct Parameter {
            QString key, name, caption, value;
        };
        std::vector<Parameter> parameters;  // a group write's
    };

  private:
    // A parameter's new text, by its place (group, subindex).
    using Overrides = ParameterTexts;

    // Standard output. A failed write is remembered, never stops what is
    // being sent: the run ends with kOutputFailed if it would have been done.
    void Say(const QString& text);
    void SayBytes(const QByteArray& bytes);
    void Finish(int code);
    // Ends the run with `why` on standard error. When frames meant to change
    // a card were queued, says which went out and which did not, and turns a
    // link failure or an interruption after some of them into kPartlySent.
    void Fail(int code, const QString& why);
    // The frames of a writing verb, before they are queued; an empty `what`
    // marks a group write, named by its parameters.
    void Plan(const DeviceFrame& frame, const QString& what);
    // Which planned frames the link took, in plan order.
    std::vector<bool> WrittenPlan() const;
    QString ReportText(const std::vector<bool>& written) const;
    QByteArray ReportJson(int code, const QString& why, const std::vector<bool>& written) const;
    bool Writes() const;
    // A writing verb done: the report as JSON with --json, else `text`.
    void Done(const QString& text);
    void OpenLink(std::function<void()> then);
    void LinkUp(std::function<void()> then);
    // Asks the card and runs `done` once every group of the read is in.
    void ReadCard(std::uint8_t selector, std::function<void()> done);
    void FrameWritten(const QByteArray& frame);
    void Heard(const std::vector<RecordUpdate>& updates);
    void ReadSent(Transmitter::Result result);
    void ReadTimedOut(int in, int count);
    // One command frame; `sent` once the link took it.
    void Command(const DeviceFrame& frame, const QString& what, std::function<void()> sent);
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
    void Report();
    void DrawReport(const QByteArray& json);
    void LogExport();
    void LogTail();
    // Opens the log for one read; kDone, or the run has ended.
    int OpenLog(LogReader& reader);
    QString Damage(LogReader& reader, qint64 rows);

    // The value texts of the card's parameters as a grid would show `cat`,
    // with `overrides` typed over them.
    static ParameterTexts TypedTexts(const Catalogue& cat, int card, const Overrides& overrides);
    // The same from the card's model, once the card is read: what it
    // reported, with `overrides` typed over it.
    ParameterTexts CardTexts(const Overrides& overrides) const;

    Invocation inv_;
    Finished finished_;
    bool done_ = false;
    bool stopping_ = false;  // Ctrl+C during a --watch
    Catalogue cat_;
    LinkControl links_;  // which link, and opening it as the window does
    Transmitter tx_;
    FrameDecoder decoder_;
    // The card the verb names, as it reported itself (none without a card).
    std::unique_ptr<CardModel> model_;
    bool linkUp_ = false;
    bool afterWrite_ = false;  // the read under way verifies frames already sent
    std::function<bool()> stopRequested_;
    bool interrupted_ = false;
    bool stopSaid_ = false;  // a signal during `stop` was answered
    bool outputFailed_ = false;
    std::vector<Planned> plan_;
    std::vector<QByteArray> written_;    // every frame the link took, in order
    std::vector<QJsonObject> verified_;  // --json: what a verify compared
    QString linkText_;                   // the link as a report names it
    ReportLedger ledger_;                // when each value came, the faults seen

    // The read under way, and what follows it once complete.
    CardRead read_;
    std::uint8_t readSelector_ = 0;
    std::function<void()> readDone_;
    QTimer nextSample_;
    QElapsedTimer sampleClock_;
};

}  // namespace qn::cli
