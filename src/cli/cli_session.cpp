/*
 * Carries out one verb of the command line, from its checks to its exit code. Run refuses what the
 * words alone rule out, then OpenLink brings up the link and calls the verb, which reads the card
 * or sends commands through callbacks; the log verbs work on the log database without a link.
 * Frames that arrive are decoded into the catalogue, then reach the ledger, the model and the
 * running read, in that order. plan_ holds the frames meant to go out and written_ those the link
 * took, and comparing them tells Fail and Done what to report. Finish ends the run once and hands
 * over the code.
 */
#include "cli/cli_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <variant>

#include "catalogue/conversion.h"
#include "catalogue/csv_text.h"
#include "cli/cli_output.h"
#include "commands/parameter_scan.h"
#include "commands/setpoint.h"
#include "currentlog/log_reader.h"
#include "currentlog/log_store.h"
#include "currentlog/log_table_model.h"
#include "files/save_whole.h"
#include "link/frames.h"
#include "link/gateway_port.h"
#include "link/link_error.h"
#include "paramset/parameter_sets.h"
#include "paramset/set_file.h"
#include "paramset/verify_rule.h"
#include "settings/data_folder.h"
#include "settings/settings_file.h"

namespace qn::cli {
namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Whether the bytes arrived is not looked at here. SayBytes does its own writing because the exit
// code depends on that.
void Print(std::FILE* to, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}
// Every line of `text` as a line of its own, each with the program's name.
void Err(const QString& text) {
    // Gathered into one buffer first, so the lines of one message go out in a single write.
    QByteArray bytes;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        bytes += "qnpmsm-cli: " + line.toUtf8() + "\n";
    Print(stderr, bytes);
}

// The parameter a word of `set` names: its name, or its key where the name
// is shared (quansu).
const TQNvarobj* FindParameter(const Catalogue& cat, int card, const QString& word, QString* why) {
    // A key decides at once. Names are collected to the end of the walk, since only then is it
    // known whether a second parameter shares the name. `why` is set only when the result is null.
    std::vector<const TQNvarobj*> named;
    for (const auto& [key, rec] : cat.RowIndex(card)) {
        if (rec->kind != kParameter) continue;
        if (Q(Catalogue::AddressKey(rec->group, rec->subindex)) == word) return rec;
        if (Q(rec->name) == word) named.push_back(rec);
    }
    if (named.size() == 1) return named[0];
    if (named.empty()) {
        *why = U("没有参数 ") + word + U("（params 列出参数的名称和组-子索引）");
    } else {
        // Each candidate is listed with its key and caption, so the operator can repeat the
        // command with the key of the one meant.
        QStringList keys;
        for (const TQNvarobj* r : named)
            keys << Q(Catalogue::AddressKey(r->group, r->subindex)) + U(" ") + Q(r->caption);
        *why = word + U(" 是 ") + QString::number(named.size()) + U(" 个参数的名称（") +
               keys.join(U("、")) + U("），请写组-子索引");
    }
    return nullptr;
}

// What a name that is no regular file is, or nothing.
QString NotRegular(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return U("这是一个文件夹，不是文件");
    if (!S_ISREG(st.st_mode)) return U("不是普通文件（管道、设备或套接字），未读取");
    return {};
}

// Up to `limit` bytes of the regular file `path` into `bytes`; else why not.
// What is no regular file is never opened (opening a serial device moves its
// lines); it is opened without blocking all the same, so a FIFO put in its
// place meanwhile cannot hang the run, and judged again by what was opened.
QString ReadRegularFile(const QString& path, std::size_t limit, QByteArray* bytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link is judged by what it points to.
    if (::stat(name.constData(), &st) != 0)
        return SystemWords(QString::fromLocal8Bit(std::strerror(errno)));
    if (const QString why = NotRegular(st); !why.isEmpty()) return why;
    // O_NOCTTY keeps a terminal from becoming the controlling one of this process, and O_CLOEXEC
    // keeps the descriptor from a program started later.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SystemWords(QString::fromLocal8Bit(std::strerror(errno)));
    QString why;
    if (::fstat(fd, &st) != 0) {
        why = SystemWords(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        why = NotRegular(st);
    }
    // An empty `why` is the permission to read, so a failed fstat or a wrong file type skips the
    // loop and still reaches the close. With a limit of 100000 the first read asks for 65536 bytes
    // and the next for at most 34464.
    while (why.isEmpty() && static_cast<std::size_t>(bytes->size()) < limit) {
        char buf[65536];
        const std::size_t want =
            std::min(sizeof buf, limit - static_cast<std::size_t>(bytes->size()));
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = SystemWords(QString::fromLocal8Bit(std::strerror(errno)));
        // Zero is the end of the file and leaves `why` empty, which means success; a negative
        // count has just set it.
        if (n <= 0) break;
        bytes->append(buf, n);
    }
    ::close(fd);
    // After an error partway, `bytes` still holds what was read before it, so the caller has to
    // look at this text first.
    return why;
}

// Group and subindex of the control mode and of the control parameter, whose range depends on that
// mode. Load tests the same pairs as plain numbers, so a change here has to be made there too.
const std::pair<int, int> kModeKey{0, 2};
const std::pair<int, int> kControlKey{0, 3};

}  // namespace

// Connects the parts; nothing is opened or sent before Run. The transmitter and the decoder are
// built from links_ and cat_, so those two members have to be constructed first. Slots on one
// signal run in the order they were connected, which the order of the `decoded` connections below
// relies on.
Session::Session(Invocation invocation, Finished finished, QObject* parent)
    : QObject(parent),
      inv_(std::move(invocation)),
      finished_(std::move(finished)),
      cat_(Catalogue::Standard()),
      tx_(links_.serial(), links_.network(),
          [this] {
              // A failed write ends the run: nothing is closed behind it.
              Transmitter::Hooks hooks = links_.TransmitterHooks();
              hooks.closeAction = {};
              return hooks;
          }()),
      decoder_(cat_, kSeparator),
      read_(tx_) {
    connect(&read_, &CardRead::sent, this, [this](int, Transmitter::Result r) { ReadSent(r); });
    connect(&read_, &CardRead::completed, this, [this] {
        // Taken out before the call because the continuation may start another read, as Report
        // does, and that stores a new readDone_. Clearing it afterwards would lose the second
        // continuation.
        auto done = std::exchange(readDone_, {});
        if (done) done();
    });
    connect(&read_, &CardRead::ended, this,
            [this](int, int in, int count) { ReadTimedOut(in, count); });
    // Single shot, because Live sets it again only when a sample is complete. A slow answer
    // therefore delays the next request and cannot overlap it.
    nextSample_.setSingleShot(true);
    connect(&nextSample_, &QTimer::timeout, this, &Session::WatchNext);
    // Which link the run will use is settled later, in OpenLink, so the decoder listens to each of
    // them.
    for (Link* link : links_.links()) decoder_.Listen(*link);
    // Without a valid card number model_ stays null; Heard and CardTexts test for that.
    if (Catalogue::ValidCard(inv_.card))
        model_ = std::make_unique<CardModel>(cat_, inv_.card, kSeparator);
    // The ledger first: the read that a batch completes may make a report at once.
    connect(&decoder_, &FrameDecoder::decoded, this, [this](const std::vector<RecordUpdate>& u) {
        ledger_.Heard(u, QDateTime::currentMSecsSinceEpoch());
    });
    connect(&decoder_, &FrameDecoder::decoded, this, &Session::Heard);
    connect(&tx_, &Transmitter::frameWritten, this, &Session::FrameWritten);
    // Only a close after LinkUp counts as a lost link. A failed opening is reported by OpenLink,
    // and Finish clears linkUp_, so a close after the end of the run says nothing.
    for (Link* link : links_.links()) {
        connect(link, &Link::stateChanged, this, [this, link](Link::State s) {
            // An interruption closes the link itself and has said so.
            if (s != Link::State::Closed || !linkUp_ || interrupted_) return;
            Fail(kLink, U("链路已断开：") + DropText(*link));
        });
    }
}

Session::~Session() {
    // The links close as they go: nobody is left to hear of it.
    for (Link* link : links_.links()) link->disconnect(this);
}

void Session::Say(const QString& text) {
    SayBytes(text.toUtf8());
}

// Once a write has failed or the run is over, further output is dropped. The failure is only noted
// here; Finish reports it and picks the exit code.
void Session::SayBytes(const QByteArray& bytes) {
    if (done_ || outputFailed_) return;
    // A reader that went away (a pipe closed, a full disk) loses the result:
    // that is no success, but what is being sent still goes out whole.
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                                     stdout) == static_cast<std::size_t>(bytes.size()) &&
                         std::fflush(stdout) == 0;
    if (written) return;
    // Has to be set before the Finish below, which reads it: the kDone passed there then leaves as
    // kOutputFailed.
    outputFailed_ = true;
    // A --watch has nobody left to watch it.
    if (inv_.watchMs) Finish(kDone);
}

// The end of the run, reached directly or through Done and Fail. Only the first call acts, so
// callbacks that arrive late may call it again without changing the code already handed over.
void Session::Finish(int code) {
    if (done_) return;
    if (outputFailed_) {
        // The card got what it was sent either way; the code says whether
        // the run was otherwise done, so a script tells one from the other.
        const QString sent = Writes() && !plan_.empty() ? U("命令已完成，") : QString();
        Err(U("无法写出结果：标准输出已关闭或已满（") + sent + U("结果未能输出）"));
        // Only a success is replaced. A run that failed for another reason keeps the code of that
        // reason.
        if (code == kDone) code = kOutputFailed;
    }
    // Set before the read is cancelled and finished_ is called, so whatever those set off finds
    // the run already over.
    done_ = true;
    linkUp_ = false;
    read_.Cancel();
    nextSample_.stop();
    if (finished_) finished_(code);
}

// The verbs that change something on the card. Fail, Done and Finish account for sent frames only
// for these, so a new verb that sends commands has to be added here.
bool Session::Writes() const {
    switch (inv_.verb) {
        case Verb::kSet:
        case Verb::kLoad:
        case Verb::kStart:
        case Verb::kStop:
        case Verb::kSetpoint:
        case Verb::kOutput:
        case Verb::kRestore:
            return true;
        default:
            return false;
    }
}

// Notes a frame that is about to be sent. It has to be called before the transmission, so that a
// frame that never leaves is counted as not written. An empty `what` marks a parameter group,
// whose description is worked out from the frame itself.
void Session::Plan(const DeviceFrame& frame, const QString& what) {
    Planned p;
    p.frame = frame;
    p.what = what;
    if (what.isEmpty()) {
        // The parameters the group carries, as the grid would show them sent.
        QStringList words;
        // Used here only to take the frame apart: of each result the record and the sent text are
        // kept, and the comparison with the card is ignored. frame[0] is the card number.
        for (const VerifiedParameter& v : VerifyWrites(cat_, frame[0], {frame}, kSeparator)) {
            p.parameters.push_back({Q(Catalogue::AddressKey(v.record->group, v.record->subindex)),
                                    Q(v.record->name), Q(v.record->caption), Q(v.sent)});
            words << Q(v.record->name) + U("=") + Q(v.sent);
        }
        p.what = U("参数 ") + words.join(U(" "));
    }
    plan_.push_back(std::move(p));
}

// One answer per entry of plan_, at the same index. Anything in written_ that was not planned
// stays unmatched and does no harm.
std::vector<bool> Session::WrittenPlan() const {
    // Each frame the link took answers for one planned frame, in order.
    std::vector<QByteArray> taken = written_;
    std::vector<bool> out;
    for (const Planned& p : plan_) {
        const QByteArray bytes(reinterpret_cast<const char*>(p.frame.data()), 8);
        const auto it = std::find(taken.begin(), taken.end(), bytes);
        out.push_back(it != taken.end());
        // Each written frame is used up by its match. With the same frame planned twice and
        // written once, the answers are true and false; without the erase both would be true.
        if (it != taken.end()) taken.erase(it);
    }
    return out;
}

namespace {

// The bytes 01 0A become "01 0A": upper-case pairs with a space between.
QString Hex(const DeviceFrame& f) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(f.data()), 8).toHex(' ').toUpper());
}

}  // namespace

// `written` has to be WrittenPlan's answer for the plan as it stands, since both are read by the
// same index. An empty plan gives an empty text.
QString Session::ReportText(const std::vector<bool>& written) const {
    // Per card, in the order the cards first appear in the plan.
    std::vector<int> cards;
    for (const Planned& p : plan_)
        if (std::find(cards.begin(), cards.end(), p.frame[0]) == cards.end())
            cards.push_back(p.frame[0]);
    QString out;
    for (const int card : cards) {
        int in = 0, total = 0;
        std::vector<QStringList> rows;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (plan_[i].frame[0] != card) continue;
            ++total;
            if (written[i]) ++in;
            rows.push_back({U("  ") + (written[i] ? U("已写出") : U("未写出")), Hex(plan_[i].frame),
                            plan_[i].what});
        }
        out += U("卡%1：已写出 %2 帧，未写出 %3 帧\n").arg(card).arg(in).arg(total - in);
        out += AlignedTable(rows);
    }
    return out;
}

// The account of a writing verb as one line of JSON, used for success and failure alike. `written`
// is indexed like plan_, and `code` is the one the caller means to end with.
QByteArray Session::ReportJson(int code, const QString& why,
                               const std::vector<bool>& written) const {
    QJsonArray frames;
    int in = 0;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const Planned& p = plan_[i];
        QJsonObject f{{"card", p.frame[0]},
                      {"frame", Hex(p.frame)},
                      {"command", p.what},
                      {"written", bool(written[i])}};
        if (!p.parameters.empty()) {
            QJsonArray params;
            for (const Planned::Parameter& q : p.parameters)
                params.append(QJsonObject{
                    {"key", q.key}, {"name", q.name}, {"caption", q.caption}, {"value", q.value}});
            f.insert(QStringLiteral("parameters"), params);
        }
        frames.append(f);
        if (written[i]) ++in;
    }
    // With three frames planned, none written is "not-sent" and two are "partly-sent". All three
    // are "sent" if the run ended well or merely could not print its result, and
    // "sent-unconfirmed" for another code, such as kNoAnswer after a failed verification.
    const char* outcome = plan_.empty() || in == 0                 ? "not-sent"
                          : in < static_cast<int>(plan_.size())    ? "partly-sent"
                          : code == kDone || code == kOutputFailed ? "sent"
                                                                   : "sent-unconfirmed";
    QJsonObject o{{"exit", code},
                  {"outcome", QLatin1String(outcome)},
                  {"written", in},
                  {"notWritten", static_cast<int>(plan_.size()) - in},
                  {"frames", frames}};
    // Left out when no single card was named; each frame carries its own card number anyway.
    if (inv_.card > 0) o.insert(QStringLiteral("card"), inv_.card);
    if (!why.isEmpty()) o.insert(QStringLiteral("error"), why);
    if (!verified_.empty()) {
        QJsonArray v;
        for (const QJsonObject& x : verified_) v.append(x);
        o.insert(QStringLiteral("verify"), v);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n";
}

// Ends the run with an error: the reason goes to standard error, an account of the frames to
// standard output where one is due, then Finish. The account comes first because both the code and
// the wording depend on it.
void Session::Fail(int code, const QString& why) {
    if (done_) return;
    const std::vector<bool> written = WrittenPlan();
    // For an empty plan `any` is false and `all` is true, so the branches below have to ask `any`
    // before `all`.
    const bool any = std::find(written.begin(), written.end(), true) != written.end();
    const bool all = std::find(written.begin(), written.end(), false) == written.end();
    // A link lost or a signal after frames went out: that is not "nothing
    // was sent", whatever the cause.
    if (code == kLink || code == kInterrupted) {
        if (any) code = kPartlySent;
    }
    QString line = why;
    // A refusal before anything was planned adds nothing about frames. A lost link or an
    // interruption does so even with an empty plan, because the operator can't otherwise know
    // whether the card was touched.
    if (Writes() && (!plan_.empty() || code == kLink || code == kInterrupted)) {
        const int in = static_cast<int>(std::count(written.begin(), written.end(), true));
        if (!any) {
            line += U("；没有写出任何命令帧");
        } else if (!all) {
            line += U("；只写出了 %1 帧，共 %2 帧").arg(in).arg(written.size());
        } else if (code == kPartlySent) {
            // Reached, for example, when each parameter frame went out and the link then dropped
            // during the read that was to verify them.
            line += U("；%1 帧已全部写出，但命令未完成").arg(in);
        }
    }
    Err(line);
    // JSON is printed for any failed writing verb. The text table appears only when frames are
    // missing or the run was cut short; a failed verification with all frames written has had its
    // own table.
    if (Writes() && (inv_.json || (!plan_.empty() && !all) || code == kPartlySent)) {
        if (inv_.json) {
            SayBytes(ReportJson(code, line, written));
        } else if (!plan_.empty()) {
            Say(ReportText(written));
        }
    }
    Finish(code);
}

// Takes the signal's number. It prints, allocates and closes links, so it has to be called from
// normal program flow and not inside the signal handler. A watch ends as a success, a stop carries
// on, and the other verbs are cut off.
void Session::Interrupt(int signal) {
    if (done_) return;
    const QString name = signal == SIGTERM ? U("SIGTERM") : U("SIGINT");
    if (inv_.watchMs) {
        stopping_ = true;
        // A sample half read is dropped; the lines printed so far are whole.
        Finish(kDone);
        return;
    }
    // A stop is never cut short: the motors the operator asked to stop are
    // stopped (four frames at most, 320 ms), then the run ends as it would.
    if (inv_.verb == Verb::kStop) {
        // Said once, however often the signal is repeated.
        if (!stopSaid_) Err(U("收到 %1：停止命令仍全部发出后才退出").arg(name));
        stopSaid_ = true;
        return;
    }
    // No frame after the one written last: the link goes, and every frame
    // still queued fails with it.
    interrupted_ = true;
    // interrupted_ is set before this because closing changes the link's state, and the handler
    // connected in the constructor would otherwise report a broken link.
    for (Link* link : links_.links()) link->close();
    Fail(kInterrupted, U("已被中断（%1）").arg(name));
}

// ------------------------------------------------------------------ link ---

void Session::OpenLink(std::function<void()> then) {
    // On a serial port `then` runs before this function returns, on a network link only later,
    // from the event loop. What depends on the link therefore belongs in `then`, not after the
    // call.
    LinkChoice link = inv_.link;
    if (link.kind == LinkChoice::Kind::kSettings) {
        const QString path = SettingsFilePath();
        if (!QFileInfo::exists(path)) {
            Fail(kLink, U("没有给出链路（--tcp 或 --serial），也没有设置文件 ") + path);
            return;
        }
        const LinkSettings s = ReadLinkSettings(path);
        if (s.usecom) {
            // The window's rule: the serial port when both are selected, and
            // any rate that is no number means 9600.
            link.kind = LinkChoice::Kind::kSerial;
            link.serialPort = s.comname;
            bool ok = false;
            const int baud = s.combaud.toInt(&ok);
            // "19200" is used as it is; "abc", an empty text, "0" and "-5" give 9600.
            link.baud = ok && baud > 0 ? baud : 9600;
        } else if (s.useip) {
            const std::optional<quint16> port = GatewayPort(s.svrprt);
            if (!port) {
                Fail(kLink, U("设置文件中的网关端口无效：") + s.svrprt + U("（") + path + U("）"));
                return;
            }
            link.kind = LinkChoice::Kind::kTcp;
            link.host = s.svrip;
            link.port = *port;
        } else {
            Fail(kLink, U("设置文件没有选择链路，请给出 --tcp 或 --serial（") + path + U("）"));
            return;
        }
    }
    // Kept in a member because the report names the link its values came over.
    linkText_ = link.kind == LinkChoice::Kind::kSerial
                    ? U("串口 %1，%2 bps").arg(link.serialPort).arg(link.baud)
                    : U("网络 %1:%2").arg(link.host).arg(link.port);
    if (link.kind == LinkChoice::Kind::kSerial) {
        if (!links_.OpenSerial(link.serialPort, link.baud)) {
            Fail(kLink, OpenFailureText(links_.serial()));
            return;
        }
        LinkUp(std::move(then));
        return;
    }
    // The run opens its link once: the first outcome is the one.
    connect(
        &links_, &LinkControl::connected, this,
        [this, then = std::move(then)]() mutable { LinkUp(std::move(then)); },
        Qt::SingleShotConnection);
    connect(
        &links_, &LinkControl::openFailed, this,
        [this] { Fail(kLink, OpenFailureText(links_.network())); }, Qt::SingleShotConnection);
    // Called after both handlers are connected, so an outcome that comes at once is not missed.
    links_.Connect(link.host, link.port, std::chrono::milliseconds(kConnectMs));
}

void Session::LinkUp(std::function<void()> then) {
    // Set before the verb runs, so a link that drops during its first frame is reported.
    linkUp_ = true;
    then();
}

// ------------------------------------------------------------------ read ---

void Session::ReadCard(std::uint8_t selector, std::function<void()> done) {
    // One read at a time: these two members describe the current one, and are set before Start so
    // nothing it triggers sees those of the last read. `done` runs only when the card has sent
    // everything asked for; a timeout goes to ReadTimedOut instead.
    readSelector_ = selector;
    readDone_ = std::move(done);
    read_.Start(inv_.card, selector, kAnswerMs, CardRead::Ending::kWhenComplete,
                Transmitter::Route::kIfOpen);
}

void Session::FrameWritten(const QByteArray& frame) {
    written_.push_back(frame);
}

void Session::Heard(const std::vector<RecordUpdate>& updates) {
    // The model before the read: a read this completes reads the model.
    if (model_) {
        for (const RecordUpdate& u : updates) model_->Report(u);
    }
    read_.Heard(updates);
}

void Session::ReadTimedOut(int in, int count) {
    // The continuation is dropped, as it counts on a complete set of values.
    readDone_ = {};
    const QString what = readSelector_ == kReadLive ? U("实时数据") : U("参数");
    // The frames went out; only the card's confirmation is missing.
    // A report shows only what the card reported in this run.
    const QString written = afterWrite_                  ? U("；参数已发出，未经卡确认")
                            : inv_.verb == Verb::kReport ? U("；没有生成报告")
                                                         : QString();
    // Two cases for the operator: a card that said nothing at all, and one that sent, say, 5 of 8
    // groups before the time ran out.
    if (in == 0) {
        Fail(kNoAnswer,
             U("卡%1 在 %2 秒内没有应答").arg(inv_.card).arg(kAnswerMs / 1000) + written);
    } else {
        Fail(kNoAnswer, U("卡%1 在 %2 秒内没有送齐%3（收到 %4 组，共 %5 组）")
                                .arg(inv_.card)
                                .arg(kAnswerMs / 1000)
                                .arg(what)
                                .arg(in)
                                .arg(count) +
                            written);
    }
}

namespace {

// Why a transmission did not go out, in the operator's words.
QString NotSent(Transmitter::Result r) {
    // No default case, so a compiler can point out a result added to the enum and not handled
    // here. kSent gives an empty text.
    switch (r) {
        case Transmitter::Result::kSent:
            break;
        case Transmitter::Result::kFailed:
            return U("链路写入失败");
        case Transmitter::Result::kAbandoned:
            return U("被随后的停止命令取消");
        case Transmitter::Result::kExpired:
            return U("排队 1 秒仍未发出，已放弃");
        case Transmitter::Result::kNoLink:
            return U("没有选择链路");
    }
    return {};
}

}  // namespace

// Success here means only that the request has left. The read ends through the `completed` or
// `ended` signal.
void Session::ReadSent(Transmitter::Result r) {
    if (r != Transmitter::Result::kSent) Fail(kLink, U("命令未发出（读取）：") + NotSent(r));
}

// Sends one frame and calls `sent` once it has gone out, which is no answer from the card. Any
// other result ends the run, so `sent` need not deal with errors.
void Session::Command(const DeviceFrame& f, const QString& what, std::function<void()> sent) {
    // A read asks and changes nothing; every other command is accounted for.
    if (f[1] != fc::kRead) Plan(f, what);
    // Six bytes are handed over while WrittenPlan compares eight. The frame the link takes
    // therefore has to match `f` in its last two bytes as well, or it would be reported as not
    // written.
    tx_.Command(
        f[0], f[1], f[2], f[3], f[4], f[5], this,
        [this, what, sent = std::move(sent)](Transmitter::Result r) {
            if (r == Transmitter::Result::kSent) {
                sent();
                return;
            }
            Fail(kLink, U("命令未发出（") + what + U("）：") + NotSent(r));
        },
        Transmitter::Route::kIfOpen);
}

// Ends a run that succeeded. With --json a writing verb prints its account of frames in place of
// `text`, so standard output stays readable to a script.
void Session::Done(const QString& text) {
    if (inv_.json && Writes()) {
        SayBytes(ReportJson(kDone, {}, WrittenPlan()));
    } else {
        Say(text);
    }
    Finish(kDone);
}

// ------------------------------------------------------------------ verbs ---

void Session::Run() {
    // The log verbs read a database on this machine and finish without a link.
    if (!NeedsLink(inv_.verb)) {
        if (inv_.verb == Verb::kLogExport) LogExport();
        if (inv_.verb == Verb::kLogTail) LogTail();
        return;
    }
    // What can be refused without the card is refused before the link opens.
    switch (inv_.verb) {
        case Verb::kRestore:
            if (!inv_.yes) {
                Fail(kRefused, U("恢复默认将删除修改的所有参数，未发送；确认请加 --yes"));
                return;
            }
            break;
        case Verb::kSetpoint: {
            bool ok = false;
            const int mode = inv_.mode.toInt(&ok);
            if (!ok || !FindPanelMode(mode)) {
                Fail(kRefused, U("控制模式应为 0 到 6：") + inv_.mode);
                return;
            }
            // Only the error matters here. Setpoint reads the same words again once the link is up
            // and relies on their having passed, both for the value and for a mode that
            // FindPanelMode knows.
            const qn::Setpoint sp = ReadSetpoint(mode, inv_.value.toStdString(), kSeparator);
            if (sp.error != SetpointError::kNone) {
                Fail(kRefused, Q(SetpointMessage(mode, sp.error, kSeparator)));
                return;
            }
            break;
        }
        case Verb::kOutput:
            // Compared as text, so "01" and "+1" are refused too, and Output can convert the word
            // without another check.
            if (inv_.index != U("0") && inv_.index != U("1")) {
                Fail(kRefused, U("输出状态应为 0 或 1：") + inv_.index);
                return;
            }
            break;
        default:
            break;
    }
    // Most verbs are only stored here and run when OpenLink calls them. Set and Load are called
    // directly and return, because they check their input first and open the link themselves.
    std::function<void()> verb;
    switch (inv_.verb) {
        case Verb::kLive:
            verb = [this] { Live(); };
            break;
        case Verb::kParams:
            verb = [this] { Params(); };
            break;
        case Verb::kSet:
            Set();
            return;
        case Verb::kLoad:
            Load();
            return;
        case Verb::kSave:
            verb = [this] { Save(); };
            break;
        case Verb::kStart:
            verb = [this] {
                Command(CommandFrame(static_cast<std::uint8_t>(inv_.card), fc::kRunStop, fc::kStart,
                                     0, 0, 0),
                        U("启动"), [this] { Done(U("启动命令已发送到卡%1\n").arg(inv_.card)); });
            };
            break;
        case Verb::kStop:
            verb = [this] { Stop(); };
            break;
        case Verb::kSetpoint:
            verb = [this] { Setpoint(); };
            break;
        case Verb::kOutput:
            verb = [this] { Output(); };
            break;
        case Verb::kReport:
            verb = [this] { Report(); };
            break;
        case Verb::kRestore:
            verb = [this] {
                Command(RestoreDefaultsFrame(static_cast<std::uint8_t>(inv_.card)),
                        U("恢复默认参数"), [this] {
                            Done(U("恢复默认命令已发送到卡%1（重新上电后生效）\n").arg(inv_.card));
                        });
            };
            break;
        default:
            return;
    }
    OpenLink(std::move(verb));
}

void Session::Live() {
    // Started before the request goes out, so the period runs from request to request and the
    // answer's own time is part of it.
    sampleClock_.start();
    ReadCard(kReadLive, [this] {
        const QDateTime now = QDateTime::currentDateTime();
        if (inv_.json) {
            SayBytes(ValuesJson(cat_, inv_.card, kLive, now) + "\n");
        } else {
            QString text = U("卡%1 实时数据 %2\n")
                               .arg(inv_.card)
                               .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            text += LiveTable(cat_, inv_.card);
            if (inv_.watchMs) text += QLatin1Char('\n');
            Say(text);
        }
        if (!inv_.watchMs) {
            Finish(kDone);
            return;
        }
        // The next request a period after this one, or at once when the
        // answer took longer than that.
        const qint64 left = *inv_.watchMs - sampleClock_.elapsed();
        nextSample_.start(static_cast<int>(std::max<qint64>(0, left)));
    });
}

// The guard covers a timer event that comes when the run is already ending.
void Session::WatchNext() {
    if (done_ || stopping_) return;
    Live();
}

void Session::Params() {
    // The output is taken from cat_, which the decoder has filled by the time the read completes.
    ReadCard(kReadAllParameters, [this] {
        if (inv_.json) {
            SayBytes(ValuesJson(cat_, inv_.card, kParameter, QDateTime::currentDateTime()) + "\n");
        } else {
            Say(ParameterTable(cat_, inv_.card));
        }
        Finish(kDone);
    });
}

// A text for each parameter of the card: the override where there is one, otherwise the value
// `cat` holds. emplace leaves an existing entry alone, so starting from the overrides is what
// makes them win.
ParameterTexts Session::TypedTexts(const Catalogue& cat, int card, const Overrides& overrides) {
    ParameterTexts texts = overrides;
    for (const auto& [key, rec] : cat.RowIndex(card)) {
        if (rec->kind == kParameter)
            texts.emplace(PlaceKey(*rec), RawToDisplay(cat, card, *rec, kSeparator).text);
    }
    return texts;
}

// The card's own texts with the overrides laid over them. Here the overrides come second and are
// assigned, since emplace would keep the card's value. It is meant for use after a full read, when
// the model holds what the card reported.
ParameterTexts Session::CardTexts(const Overrides& overrides) const {
    if (!model_) return TypedTexts(cat_, inv_.card, overrides);
    ParameterTexts texts = model_->Texts();
    for (const auto& [key, text] : overrides) texts[key] = text;
    return texts;
}

// Checks in three steps: the names against the catalogue, the values against a scratch catalogue
// before the link opens, then the typed values together with what the card reports. Only the
// frames of the last scan are sent.
void Session::Set() {
    // Every word names one writable parameter, once.
    const Catalogue standard = Catalogue::Standard();
    Overrides typed;
    for (const QString& a : inv_.assignments) {
        // The first equals sign divides the word, so a=b=c is the name a with the value b=c. The
        // words are expected to contain one.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        const QString name = a.left(eq).trimmed();
        QString why;
        const TQNvarobj* rec = FindParameter(standard, inv_.card, name, &why);
        if (!rec) {
            Fail(kRefused, why);
            return;
        }
        if (!Writable(*rec)) {
            Fail(kRefused, Q(rec->caption) + U("（") + Q(rec->name) + U("）只读，不能写入"));
            return;
        }
        // Keyed by group and subindex, so the same parameter given once by name and once by key is
        // caught as a repeat.
        if (!typed
                 .emplace(std::pair{rec->group, rec->subindex},
                          a.mid(eq + 1).trimmed().toStdString())
                 .second) {
            Fail(kRefused, Q(rec->caption) + U("（") + name + U("）给出了不止一次"));
            return;
        }
    }
    // Values judged as the grid judges them, before anything is sent. The
    // control parameter's range depends on the mode the card holds, unless
    // the mode comes with it: what needs the card waits for its read.
    {
        // A catalogue of its own, so that judging the typed values leaves cat_ untouched for the
        // card's.
        Catalogue scratch = Catalogue::Standard();
        Overrides early = typed;
        // Unless mode and control parameter were both typed, the latter is judged as "0" here,
        // even if another value was typed for it. `typed` itself keeps the real text, which goes
        // into the scan after the read.
        if (!typed.count(kModeKey) || !typed.count(kControlKey)) early[kControlKey] = "0";
        const ParameterScan scan = ScanModifiedParameters(
            scratch, inv_.card, TypedTexts(scratch, inv_.card, early), kSeparator);
        // --force does not help here: it lets values outside their stated range through, but not
        // those that can't be put into a frame.
        if (!scan.unsendable.empty()) {
            Fail(kRefused, Q(UnsendableMessage(scan.unsendable)));
            return;
        }
        if (!scan.outside.empty() && !inv_.force) {
            Fail(kRefused, Q(OutsideStatedText(scan.outside)) + U("；仍要发送请加 --force"));
            return;
        }
    }
    OpenLink([this, typed] {
        ReadCard(kReadAllParameters, [this, typed] {
            ParameterScan scan =
                ScanModifiedParameters(cat_, inv_.card, CardTexts(typed), kSeparator);
            if (!scan.unsendable.empty()) {
                Fail(kRefused, Q(UnsendableMessage(scan.unsendable)));
                return;
            }
            // Nothing differs from what the card reported, so the run succeeds without a write and
            // without a verification.
            if (scan.frames.empty()) {
                Done(U("卡%1 中已是这些值，没有发送任何参数\n").arg(inv_.card));
                return;
            }
            // Set always verifies, and Verify words the result itself, so the closing text is left
            // empty.
            SendWrites(scan.frames, true, {});
        });
    });
}

void Session::SendWrites(const SendList& frames, bool verify, const QString& done) {
    // Copied out of the list because Verify needs the frames after the second read, when this call
    // is long over.
    std::vector<DeviceFrame> writes;
    for (const SendList::Entry& e : frames.entries()) {
        writes.push_back(e.frame);
        Plan(e.frame, {});
    }
    // The callback speaks for the list as a whole. On a failure partway, WrittenPlan shows which
    // of the planned frames left.
    tx_.Send(
        frames, this,
        [this, writes, verify, done](Transmitter::Result r) {
            if (r != Transmitter::Result::kSent) {
                Fail(kLink, U("参数未全部发出：") + NotSent(r));
                return;
            }
            // Success then means that the frames went out, not that the card took the values.
            if (!verify) {
                Done(done);
                return;
            }
            // Set before the read, so that a timeout says the parameters were sent and only the
            // confirmation is missing.
            afterWrite_ = true;
            ReadCard(kReadAllParameters, [this, writes] { Verify(writes); });
        },
        Transmitter::Route::kIfOpen);
}

// Compares the values the frames carried with those the card reported in the read just completed.
// It has to follow such a read, or it would compare with values from before the write. Any
// difference ends the run with kNoAnswer.
void Session::Verify(const std::vector<DeviceFrame>& writes) {
    const std::vector<VerifiedParameter> checked =
        VerifyWrites(cat_, inv_.card, writes, kSeparator);
    std::vector<QStringList> rows;
    int differ = 0;
    for (const VerifiedParameter& p : checked) {
        rows.push_back({Q(p.record->name), Q(p.record->caption), U("已发送 ") + Q(p.sent),
                        U("卡中为 ") + Q(p.reported), p.same ? U("一致") : U("不一致")});
        // Filled for matches and differences alike, since ReportJson adds it on success and on
        // failure.
        verified_.push_back(
            QJsonObject{{"key", Q(Catalogue::AddressKey(p.record->group, p.record->subindex))},
                        {"name", Q(p.record->name)},
                        {"caption", Q(p.record->caption)},
                        {"sent", Q(p.sent)},
                        {"reported", Q(p.reported)},
                        {"same", p.same}});
        if (!p.same) ++differ;
    }
    // Left out with --json, where the same facts are part of the one object printed at the end.
    if (!inv_.json) Say(AlignedTable(rows));
    if (differ == 0) {
        Done(U("校验通过：%1 个参数与卡一致\n").arg(checked.size()));
        return;
    }
    // One line for each parameter that differs, then Fail adds the sum. With 2 of 8 different that
    // makes two lines and a closing one with both numbers.
    for (const VerifiedParameter& p : checked) {
        if (p.same) continue;
        Err(U("校验未通过：") + Q(p.record->caption) + U("（") + Q(p.record->name) +
            U("）已发送 ") + Q(p.sent) + U("，卡中为 ") + Q(p.reported));
    }
    Fail(kNoAnswer,
         U("校验未通过：%1 个参数与卡不一致（共 %2 个）").arg(differ).arg(checked.size()));
}

void Session::Save() {
    // The file is written only once the card has sent all its parameters, so a timeout leaves an
    // existing file as it was.
    ReadCard(kReadAllParameters, [this] {
        SetFileHeader header;
        header.program = "qnpmsm-cli " QNPMSM_VERSION;
        header.card = inv_.card;
        header.saved = SetFileStamp(QDateTime::currentDateTime()).toStdString();
        const std::string text = FormatSetFile(cat_, inv_.card, header);
        if (const auto why = SaveWhole(inv_.file, QByteArray::fromStdString(text))) {
            Fail(kRefused, U("未保存：") + *why + U("（") + inv_.file + U("）"));
            return;
        }
        Say(U("卡%1 的参数已保存到 %2\n").arg(inv_.card).arg(inv_.file));
        Finish(kDone);
    });
}

void Session::Report() {
    // All parameters, then the live values: a card that does not report
    // every parameter gets no report (the read's failure says so).
    ReadCard(kReadAllParameters, [this] {
        // Starting a read from inside the completion of another works because the constructor's
        // handler has already emptied readDone_.
        ReadCard(kReadLive, [this] {
            CardReport r;
            r.program = U("qnpmsm-cli " QNPMSM_VERSION);
            r.made = QDateTime::currentDateTime();
            r.link = linkText_;
            r.operatorName = inv_.reportOperator;
            r.site = inv_.reportSite;
            r.notes = inv_.reportNotes;
            ReportInput in;
            in.cards = &cat_;
            in.card = inv_.card;
            in.sep = kSeparator;
            in.ledger = &ledger_;
            // The same moment as the report's own date. The ledger is stamped in milliseconds
            // since the epoch too, so the two can be compared.
            in.nowMs = r.made.toMSecsSinceEpoch();
            FillReport(r, in);
            DrawReport(ReportToJson(r));
        });
    });
}

void Session::DrawReport(const QByteArray& json) {
    // The pages need the toolkit's painting, which this program does not
    // load: qnpmsm-report draws them, beside this program in the build and
    // among the helpers once installed.
    const QDir here(QCoreApplication::applicationDirPath());
    QString program = here.filePath(QStringLiteral("qnpmsm-report"));
    if (!QFileInfo(program).isExecutable())
        program = QDir::cleanPath(here.filePath(QStringLiteral(QNPMSM_REPORT_FROM_BINDIR)));
    auto* drawer = new QProcess(this);
    drawer->setProcessChannelMode(QProcess::SeparateChannels);
    // Both handlers are connected before start, which may report a failure at once.
    connect(drawer, &QProcess::errorOccurred, this,
            [this, drawer, program](QProcess::ProcessError e) {
                // A program that crashes also emits `finished`, which handles it. Acting on other
                // errors here would report the same end twice.
                if (e != QProcess::FailedToStart) return;
                drawer->deleteLater();
                Fail(kRefused, U("报告未生成：无法运行 ") + program + U("（") +
                                   SystemWords(drawer->errorString()) + U("）"));
            });
    connect(drawer, &QProcess::finished, this, [this, drawer](int code, QProcess::ExitStatus how) {
        drawer->deleteLater();
        if (how != QProcess::NormalExit || code != 0) {
            // Its own lines only: the toolkit may warn on the same stream.
            QStringList said;
            for (const QString& line : QString::fromUtf8(drawer->readAllStandardError())
                                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // The prefix is 15 characters long, counting the space, so mid(15) leaves just the
                // message. The two have to change together.
                if (line.startsWith(QLatin1String("qnpmsm-report: ")))
                    said << line.mid(15).trimmed();
            }
            const QString why = said.join(U("；"));
            Fail(kRefused, U("报告未生成：") + (why.isEmpty() ? U("绘制程序失败") : why) + U("（") +
                               inv_.file + U("）"));
            return;
        }
        Say(U("卡%1 的报告已保存到 %2\n").arg(inv_.card).arg(inv_.file));
        Finish(kDone);
    });
    drawer->start(
        program, {QStringLiteral("--in"), QStringLiteral("-"), QStringLiteral("--out"), inv_.file});
    // The JSON goes through standard input, as "--in -" asks. QProcess buffers it until the
    // program is running.
    drawer->write(json);
    // Takes effect after the buffered data is written. It gives the drawing program its end of
    // file; without it a reader that waits for the end would wait forever.
    drawer->closeWriteChannel();
}

void Session::Load() {
    QByteArray bytes;
    // One byte more than the limit, so that a file of exactly the allowed size can be told from a
    // longer one.
    if (const QString why = ReadRegularFile(inv_.file, kSetFileMaxBytes + 1, &bytes);
        !why.isEmpty()) {
        Fail(kRefused, U("无法读取参数文件 ") + inv_.file + U("：") + why);
        return;
    }
    // The file's own size, for a message about one too big (only the limit
    // and one byte more were read).
    const qint64 size = std::max<qint64>(QFileInfo(inv_.file).size(), bytes.size());
    const SetFile file = ReadSetFile(std::string_view(bytes.constData(), bytes.size()),
                                     static_cast<std::uint64_t>(size));
    auto refuse = [this](const SetFileCheck& c) {
        Fail(kRefused, U("参数文件有错误，没有载入任何参数（") + inv_.file + U("）\n") +
                           Q(SetFileProblemsText(c.problems)));
    };
    // The file's own faults, and its card, before the link opens; the
    // control parameter of a file without a mode waits for the card's.
    bool hasMode = false;
    for (const SetFileEntry& e : file.entries)
        hasMode = hasMode || (e.group == 0 && e.subindex == 2);
    {
        const Catalogue standard = Catalogue::Standard();
        // Mode 0 stands in for the card's mode, which is not known before the read.
        SetFileCheck early = CheckSetFile(standard, inv_.card, file, 0);
        if (!hasMode) {
            // Without a mode in the file, whatever was found on the control parameter's line may
            // come from the assumed mode. Those problems are dropped here by line number, and the
            // check after the read judges that line again.
            std::erase_if(early.problems, [&](const SetFileProblem& p) {
                for (const SetFileEntry& e : file.entries)
                    if (e.line == p.line && e.group == 0 && e.subindex == 3) return true;
                return false;
            });
        }
        if (!early.ok()) {
            refuse(early);
            return;
        }
        // The file's contents have passed by now; this only guards against the wrong card. A file
        // from card 3 meant for card 1 needs --yes.
        if (early.fileCard != inv_.card && !inv_.yes) {
            Fail(kRefused, U("文件来自卡%1，没有载入到卡%2；确认请加 --yes")
                               .arg(early.fileCard)
                               .arg(inv_.card));
            return;
        }
    }
    // `file` and `refuse` are captured by value, since on a network link Load has returned before
    // this runs.
    OpenLink([this, file, refuse] {
        ReadCard(kReadAllParameters, [this, file, refuse] {
            // The full check, now with the mode the card really holds and with no problem filtered
            // out.
            const SetFileCheck checked =
                CheckSetFile(cat_, inv_.card, file, CardControlMode(cat_, inv_.card));
            if (!checked.ok()) {
                refuse(checked);
                return;
            }
            // A warning only. CardTexts fills the gaps with the card's own values, so those
            // parameters stay as they are.
            if (!checked.missing.empty()) {
                QStringList captions;
                for (const TQNvarobj* rec : checked.missing)
                    captions << Q(rec->caption) + U("（") + Q(rec->name) + U("）");
                Err(U("文件中没有以下参数，卡中保持原值：") + captions.join(U("、")));
            }
            // The file's raw values are turned into the text an operator would type, so that
            // loading goes through the same scan as Set.
            Overrides typed;
            for (const SetFileValue& v : checked.values)
                typed[{v.record->group, v.record->subindex}] = ShowRaw(v.place, v.raw, kSeparator);
            const ParameterScan scan =
                ScanModifiedParameters(cat_, inv_.card, CardTexts(typed), kSeparator);
            if (!scan.unsendable.empty()) {
                Fail(kRefused, Q(UnsendableMessage(scan.unsendable)));
                return;
            }
            if (!scan.outside.empty() && !inv_.force) {
                Fail(kRefused, Q(OutsideStatedText(scan.outside)) + U("；仍要发送请加 --force"));
                return;
            }
            if (scan.frames.empty()) {
                Done(U("卡%1 中已是文件的值，没有发送任何参数\n").arg(inv_.card));
                return;
            }
            // The closing text is used only without verification; otherwise Verify words the
            // result.
            SendWrites(
                scan.frames, inv_.verify,
                U("已向卡%1 写入 %2 组参数（未校验）\n").arg(inv_.card).arg(scan.frames.size()));
        });
    });
}

void Session::Setpoint() {
    const int mode = inv_.mode.toInt();
    // Neither the error nor the pointer from FindPanelMode is tested, because Run has refused what
    // would make them fail.
    const qn::Setpoint sp = ReadSetpoint(mode, inv_.value.toStdString(), kSeparator);
    const auto card = static_cast<std::uint8_t>(inv_.card);
    const PanelMode* m = FindPanelMode(mode);
    const QString what = U("设定值 %1 %2 %3").arg(U(m->item)).arg(inv_.value).arg(U(m->unit));
    // The low byte goes first: a value of 1500 (0x05DC) is sent as DC, then 05.
    Command(CommandFrame(card, fc::kSetpoint, static_cast<std::uint8_t>(mode),
                         static_cast<std::uint8_t>(sp.value & 0xFF),
                         static_cast<std::uint8_t>(sp.value >> 8), 0),
            what, [this, m] {
                Done(U("设定值已发送到卡%1：%2 %3 %4\n")
                         .arg(inv_.card)
                         .arg(U(m->item))
                         .arg(inv_.value)
                         .arg(U(m->unit)));
            });
}

void Session::Output() {
    // Run lets only "0" and "1" through, so the conversion can't fail and the value fits a byte.
    const int state = inv_.index.toInt();
    Command(CommandFrame(static_cast<std::uint8_t>(inv_.card), fc::kOutput,
                         static_cast<std::uint8_t>(state), 0, 0, 0),
            U("输出状态 %1").arg(state),
            [this, state] { Done(U("输出状态 %1 已发送到卡%2\n").arg(state).arg(inv_.card)); });
}

void Session::Stop() {
    std::vector<int> cards;
    if (inv_.allCards) {
        for (int c = 1; c <= kCardCount; ++c) cards.push_back(c);
    } else {
        cards.push_back(inv_.card);
    }
    // Shared by the callbacks of all frames, which run after this function has returned. The count
    // starts at the full number of cards before the first Command, so an early callback can't
    // bring it to zero too soon.
    auto left = std::make_shared<std::size_t>(cards.size());
    auto said = std::make_shared<QString>();
    for (const int c : cards) {
        Command(CommandFrame(static_cast<std::uint8_t>(c), fc::kRunStop, fc::kStop, 0, 0, 0),
                U("停止"), [this, c, left, said] {
                    *said += U("停止命令已发送到卡%1\n").arg(c);
                    // Only the last callback ends the run. With three cards the count goes 2, 1,
                    // 0; finishing at the first would end it while two stops were still queued.
                    // The texts are collected so that they are printed together.
                    if (--*left == 0) Done(*said);
                });
    }
}

// ------------------------------------------------------------------- log ---

namespace {

// How long a read of the log waits for another program's write lock.
constexpr int kLockWaitMs = 5000;

QString LogPath() {
    return QDir(DataFolder()).filePath(QString::fromLatin1(kLogFileName));
}

}  // namespace

// Returns kDone with the reader open and the run still going. With any other value Fail has
// already ended the run, so the caller just returns.
int Session::OpenLog(LogReader& reader) {
    // Given before Open, so that a wait for the lock can also be broken off.
    reader.SetStop(stopRequested_);
    const LogReader::Status status = reader.Open(kLockWaitMs, [] {
        Err(U("记录数据库正被其他程序写入，等待其完成（最多 %1 秒）……").arg(kLockWaitMs / 1000));
    });
    switch (status) {
        case LogReader::Status::kOk:
            return kDone;
        case LogReader::Status::kMissing:
            Fail(kRefused, reader.errorText());
            return kRefused;
        case LogReader::Status::kLocked:
            // A wait that was broken off and one that ran out both arrive as kLocked; only the
            // stop request tells them apart.
            if (stopRequested_ && stopRequested_()) {
                Fail(kInterrupted, U("已被中断，没有读取记录"));
                return kInterrupted;
            }
            Fail(kLogIncomplete, reader.errorText());
            return kLogIncomplete;
        case LogReader::Status::kFailed:
            break;
    }
    Fail(kRefused, reader.errorText());
    return kRefused;
}

// What the window says of a damaged log, and of rows it could not read; an
// empty text for a sound one.
QString Session::Damage(LogReader& reader, qint64 rows) {
    // To be called after the scan, since partial() speaks of rows that could not be read. A
    // damaged file and a failed check exclude each other, while missing rows can come on top of
    // either.
    QStringList said;
    const LogCheck check = reader.Check();
    if (check.result == LogCheck::Result::kDamaged)
        said << LogReader::DamagedText(check.problems.value(0));
    if (check.result == LogCheck::Result::kFailed)
        said << U("无法检查记录数据库：") + DescribeLogError(check.code, check.problems.value(0));
    if (reader.partial()) said << LogReader::PartialText(rows);
    return said.join(U("；"));
}

void Session::LogExport() {
    LogReader reader(LogPath());
    if (OpenLog(reader) != kDone) return;
    // Row by row into a file beside the target, renamed over it only when
    // every row is in: whole or not at all, and the memory of one block.
    QSaveFile out(inv_.file);
    if (!out.open(QIODevice::WriteOnly)) {
        Fail(kRefused,
             U("未导出：") + SystemWords(out.errorString()) + U("（") + inv_.file + U("）"));
        return;
    }
    std::vector<std::string> titles;
    for (int c = 0; c < LogTableModel::kColumnCount; ++c)
        titles.push_back(LogTableModel::Title(c).toStdString());
    // The byte order mark lets spreadsheet programs recognise the text as UTF-8.
    std::string block(kUtf8Bom);
    AppendCsvRow(block, titles);
    qint64 rows = 0;
    bool writeFailed = false;
    std::vector<std::string> cells(LogTableModel::kColumnCount);
    // Returning false from the callback ends the scan. It does so for a stop request and for a
    // failed write, which the code below tells apart by stopRequested_ and writeFailed.
    const bool read = reader.NewestFirst([&](const LogRecord& r) {
        if (stopRequested_ && stopRequested_()) return false;
        // Cell 0 is the running number, with 1 for the newest row, and the record's texts follow
        // from cell 1. The table therefore needs at least one column more than the record has
        // texts.
        cells[0] = std::to_string(++rows);
        for (int c = 0; c < kLogTextColumns; ++c)
            cells[static_cast<std::size_t>(c) + 1] =
                r.text[static_cast<std::size_t>(c)].toStdString();
        AppendCsvRow(block, cells);
        // Written out from 256 KiB on, so memory stays bounded however long the log is. What is
        // left at the end is written after the scan.
        if (block.size() >= 256 * 1024) {
            writeFailed = out.write(block.data(), static_cast<qint64>(block.size())) !=
                          static_cast<qint64>(block.size());
            block.clear();
        }
        return !writeFailed;
    });
    // Asked first, because an interrupted scan must not be committed as a complete file.
    // cancelWriting leaves the target as it was.
    if (stopRequested_ && stopRequested_()) {
        out.cancelWriting();
        Fail(kInterrupted, U("已被中断，没有导出（") + inv_.file + U("）"));
        return;
    }
    // The remainder below 256 KiB. For an empty log this is the whole file: the mark and the title
    // row.
    if (!writeFailed && !block.empty())
        writeFailed = out.write(block.data(), static_cast<qint64>(block.size())) !=
                      static_cast<qint64>(block.size());
    if (writeFailed) {
        // The message is taken before cancelWriting, so that it speaks of the write that failed.
        const QString why = SystemWords(out.errorString());
        out.cancelWriting();
        Fail(kRefused, U("未导出：") + why + U("（") + inv_.file + U("）"));
        return;
    }
    // A scan that failed before its first row leaves no file. One that failed later keeps the rows
    // it got, and Damage reports the gap.
    if (!read && rows == 0) {
        out.cancelWriting();
        Fail(kLogIncomplete, reader.errorText() + U("；没有导出"));
        return;
    }
    const QString damage = Damage(reader, rows);
    // Only now does the target change. commit also fails if an earlier write did, and then the old
    // file stays.
    if (!out.commit()) {
        Fail(kRefused,
             U("未导出：") + SystemWords(out.errorString()) + U("（") + inv_.file + U("）"));
        return;
    }
    // The file is kept although the run ends with kLogIncomplete: the readable rows are in it, and
    // the code tells a script that some may be missing.
    if (!damage.isEmpty()) {
        Say(U("已导出能读出的 %1 行记录到 %2\n").arg(rows).arg(inv_.file));
        Fail(kLogIncomplete, damage);
        return;
    }
    Say(U("记录已导出到 %1（%2 行）\n").arg(inv_.file).arg(rows));
    Finish(kDone);
}

void Session::LogTail() {
    LogReader reader(LogPath());
    if (OpenLog(reader) != kDone) return;
    // The newest rows only: the scan stops after them.
    std::vector<LogRecord> newest;
    // The row is added before the count is compared, so the number wanted has to be at least 1.
    // With 3 wanted, the scan stops at the third row.
    const auto want = static_cast<std::size_t>(inv_.tailRows);
    const bool read = reader.NewestFirst([&](const LogRecord& r) {
        newest.push_back(r);
        return newest.size() < want;
    });
    // Only a scan that failed before its first row ends here. Rows that were read are printed all
    // the same, and Damage speaks of the rest.
    if (!read && newest.empty() && !reader.errorText().isEmpty()) {
        Fail(kLogIncomplete, reader.errorText());
        return;
    }
    std::vector<QStringList> lines;
    QStringList titles;
    for (int c = 0; c < LogTableModel::kColumnCount; ++c) titles << LogTableModel::Title(c);
    lines.push_back(titles);
    // Numbered as the page numbers them (the newest is 1); the newest last
    // here, as a tail reads.
    for (std::size_t i = newest.size(); i-- > 0;) {
        // Three rows are printed as 3, 2, 1, with the newest at the bottom. The loop tests i
        // before lowering it, so the unsigned index ends at 0 and does not wrap.
        QStringList cells{QString::number(i + 1)};
        for (const QString& t : newest[i].text) cells << t;
        lines.push_back(cells);
    }
    Say(AlignedTable(lines));
    // The rows are out at once; the whole file's check, the window's, follows.
    const QString damage = Damage(reader, static_cast<qint64>(newest.size()));
    // The rows are already printed, so the failure only adds the reason on standard error and the
    // exit code.
    if (!damage.isEmpty()) {
        Fail(kLogIncomplete, damage);
        return;
    }
    Finish(kDone);
}

}  // namespace qn::cli
