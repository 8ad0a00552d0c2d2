#include "cli/cli_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <set>
#include <variant>

#include "app/data_folder.h"
#include "app/settings_file.h"
#include "catalogue/conversion.h"
#include "cli/cli_output.h"
#include "commands/parameter_scan.h"
#include "commands/setpoint.h"
#include "currentlog/current_log.h"
#include "currentlog/log_store.h"
#include "currentlog/log_table_model.h"
#include "files/save_whole.h"
#include "link/frames.h"
#include "link/gateway_port.h"
#include "paramset/parameter_sets.h"
#include "paramset/set_file.h"
#include "paramset/verify_rule.h"

namespace qn::cli {
namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void Print(std::FILE* to, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}
// Every line of `text` as a line of its own, each with the program's name.
void Err(const QString& text) {
    QByteArray bytes;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        bytes += "qnpmsm-cli: " + line.toUtf8() + "\n";
    Print(stderr, bytes);
}

std::vector<int> Groups(std::uint8_t selector) {
    const auto& g = selector == kReadLive ? kLiveGroups : kParameterGroups;
    return {g.begin(), g.end()};
}

// The parameter a word of `set` names: its name, or its key where the name
// is shared (quansu).
const TQNvarobj* FindParameter(const Catalogue& cat, int card, const QString& word, QString* why) {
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
        QStringList keys;
        for (const TQNvarobj* r : named)
            keys << Q(Catalogue::AddressKey(r->group, r->subindex)) + U(" ") + Q(r->caption);
        *why = word + U(" 是 ") + QString::number(named.size()) + U(" 个参数的名称（") +
               keys.join(U("、")) + U("），请写组-子索引");
    }
    return nullptr;
}

const std::pair<int, int> kModeKey{0, 2};
const std::pair<int, int> kControlKey{0, 3};

}  // namespace

Session::Session(Invocation invocation, Finished finished, QObject* parent)
    : QObject(parent),
      inv_(std::move(invocation)),
      finished_(std::move(finished)),
      cat_(Catalogue::Standard()),
      tx_(serial_, network_,
          Transmitter::Hooks{[this] { return useSerial_; }, [this] { return useNetwork_; }, {}}),
      decoder_(cat_, kSeparator) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &Session::ReadTimedOut);
    nextSample_.setSingleShot(true);
    connect(&nextSample_, &QTimer::timeout, this, &Session::WatchNext);
    decoder_.Listen(serial_);
    decoder_.Listen(network_);
    connect(&decoder_, &FrameDecoder::decoded, this, &Session::Heard);
    connect(&tx_, &Transmitter::frameWritten, this, &Session::FrameWritten);
    for (Link* link : {static_cast<Link*>(&serial_), static_cast<Link*>(&network_)}) {
        connect(link, &Link::stateChanged, this, [this, link](Link::State s) {
            if (s != Link::State::Closed || !linkUp_) return;
            const QString why = link->errorString();
            Fail(kLink, U("链路已断开") + (why.isEmpty() ? QString() : U("：") + why));
        });
    }
}

Session::~Session() {
    // The links close as they go: nobody is left to hear of it.
    serial_.disconnect(this);
    network_.disconnect(this);
}

void Session::Say(const QString& text) {
    SayBytes(text.toUtf8());
}

void Session::SayBytes(const QByteArray& bytes) {
    if (done_) return;
    // A reader that went away (a pipe closed, a full disk) loses the result:
    // that is no success.
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                                     stdout) == static_cast<std::size_t>(bytes.size()) &&
                         std::fflush(stdout) == 0;
    if (!written) Fail(kRefused, U("无法写出结果：标准输出已关闭或已满"));
}

void Session::Finish(int code) {
    if (done_) return;
    done_ = true;
    linkUp_ = false;
    deadline_.stop();
    nextSample_.stop();
    if (finished_) finished_(code);
}

void Session::Fail(int code, const QString& why) {
    if (done_) return;
    Err(why);
    Finish(code);
}

void Session::Interrupt() {
    if (!inv_.watchMs) return;
    stopping_ = true;
    // A sample half read is dropped; the lines printed so far are whole.
    Finish(kDone);
}

// ------------------------------------------------------------------ link ---

void Session::OpenLink(std::function<void()> then) {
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
    if (link.kind == LinkChoice::Kind::kSerial) {
        useSerial_ = true;
        if (!serial_.open(link.serialPort, link.baud)) {
            Fail(kLink, U("无法打开串口 ") + link.serialPort + U("：") + serial_.errorString());
            return;
        }
        LinkUp(std::move(then));
        return;
    }
    useNetwork_ = true;
    const QString where = link.host + U(":") + QString::number(link.port);
    network_.connectTo(
        link.host, link.port, this,
        [this, where, then = std::move(then)](NetworkLink::ConnectResult r) mutable {
            if (r != NetworkLink::ConnectResult::kConnected) {
                const QString why = network_.errorString();
                Fail(kLink,
                     U("无法连接网关 ") + where + (why.isEmpty() ? U("：超时") : U("：") + why));
                return;
            }
            LinkUp(std::move(then));
        },
        std::chrono::milliseconds(kConnectMs));
}

void Session::LinkUp(std::function<void()> then) {
    linkUp_ = true;
    then();
}

// ------------------------------------------------------------------ read ---

void Session::ReadCard(std::uint8_t selector, std::function<void()> done) {
    const DeviceFrame f =
        CommandFrame(static_cast<std::uint8_t>(inv_.card), fc::kRead, selector, 0, 0, 0);
    read_ = Read{};
    read_.active = true;
    read_.request = QByteArray(reinterpret_cast<const char*>(f.data()), 8);
    read_.groups = Groups(selector);
    read_.done = std::move(done);
    Command(f, [] {});
}

void Session::FrameWritten(const QByteArray& frame) {
    if (!read_.active || read_.started || frame != read_.request) return;
    read_.started = true;
    read_.got = 0;
    deadline_.start(kAnswerMs);
}

void Session::Heard(const std::vector<RecordUpdate>& updates) {
    if (!read_.active || !read_.started) return;
    for (const RecordUpdate& u : updates) {
        if (u.card != inv_.card) continue;
        const auto it = std::find(read_.groups.begin(), read_.groups.end(), u.group);
        if (it != read_.groups.end()) read_.got |= 1u << (it - read_.groups.begin());
    }
    if (read_.got != (1u << read_.groups.size()) - 1) return;
    deadline_.stop();
    read_.active = false;
    auto done = std::move(read_.done);
    done();
}

void Session::ReadTimedOut() {
    if (!read_.active) return;
    read_.active = false;
    const int in = std::popcount(read_.got);
    const QString what = read_.groups.size() == kLiveGroups.size() && read_.groups[0] == 6
                             ? U("实时数据")
                             : U("参数");
    // The frames went out; only the card's confirmation is missing.
    const QString written = afterWrite_ ? U("；参数已发出，未经卡确认") : QString();
    if (in == 0) {
        Fail(kNoAnswer,
             U("卡%1 在 %2 秒内没有应答").arg(inv_.card).arg(kAnswerMs / 1000) + written);
    } else {
        Fail(kNoAnswer, U("卡%1 在 %2 秒内没有送齐%3（收到 %4 组，共 %5 组）")
                                .arg(inv_.card)
                                .arg(kAnswerMs / 1000)
                                .arg(what)
                                .arg(in)
                                .arg(read_.groups.size()) +
                            written);
    }
}

void Session::Command(const DeviceFrame& f, std::function<void()> sent) {
    tx_.Command(
        f[0], f[1], f[2], f[3], f[4], f[5], this,
        [this, sent = std::move(sent)](Transmitter::Result r) {
            if (r == Transmitter::Result::kSent) {
                sent();
                return;
            }
            Fail(kLink, U("命令发送失败：链路不可用"));
        },
        Transmitter::Route::kIfOpen);
}

// ------------------------------------------------------------------ verbs ---

void Session::Run() {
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
            const qn::Setpoint sp = ReadSetpoint(mode, inv_.value.toStdString(), kSeparator);
            if (sp.error != SetpointError::kNone) {
                Fail(kRefused, Q(SetpointMessage(mode, sp.error, kSeparator)));
                return;
            }
            break;
        }
        case Verb::kOutput:
            if (inv_.index != U("0") && inv_.index != U("1")) {
                Fail(kRefused, U("输出状态应为 0 或 1：") + inv_.index);
                return;
            }
            break;
        default:
            break;
    }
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
                        [this] {
                            Say(U("启动命令已发送到卡%1\n").arg(inv_.card));
                            Finish(kDone);
                        });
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
        case Verb::kRestore:
            verb = [this] {
                Command(RestoreDefaultsFrame(static_cast<std::uint8_t>(inv_.card)), [this] {
                    Say(U("恢复默认命令已发送到卡%1（重新上电后生效）\n").arg(inv_.card));
                    Finish(kDone);
                });
            };
            break;
        default:
            return;
    }
    OpenLink(std::move(verb));
}

void Session::Live() {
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

void Session::WatchNext() {
    if (done_ || stopping_) return;
    Live();
}

void Session::Params() {
    ReadCard(kReadAllParameters, [this] {
        if (inv_.json) {
            SayBytes(ValuesJson(cat_, inv_.card, kParameter, QDateTime::currentDateTime()) + "\n");
        } else {
            Say(ParameterTable(cat_, inv_.card));
        }
        Finish(kDone);
    });
}

std::vector<std::string> Session::GridTexts(const Catalogue& cat, int card,
                                            const Overrides& overrides) {
    int rows = 0;
    for (const auto& [key, rec] : cat.RowIndex(card)) {
        if (rec->kind == kParameter) rows = std::max(rows, rec->row);
    }
    std::vector<std::string> texts(static_cast<std::size_t>(rows) + 1);
    for (const auto& [key, rec] : cat.RowIndex(card)) {
        if (rec->kind != kParameter) continue;
        const auto typed = overrides.find({rec->group, rec->subindex});
        texts[static_cast<std::size_t>(rec->row)] =
            typed != overrides.end() ? typed->second
                                     : RawToDisplay(cat, card, *rec, kSeparator).text;
    }
    return texts;
}

void Session::Set() {
    // Every word names one writable parameter, once.
    const Catalogue standard = Catalogue::Standard();
    Overrides typed;
    for (const QString& a : inv_.assignments) {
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
        Catalogue scratch = Catalogue::Standard();
        Overrides early = typed;
        if (!typed.count(kModeKey) || !typed.count(kControlKey)) early[kControlKey] = "0";
        const ParameterScan scan = ScanModifiedParameters(
            scratch, inv_.card, GridTexts(scratch, inv_.card, early), kSeparator);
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
            ParameterScan scan = ScanModifiedParameters(
                cat_, inv_.card, GridTexts(cat_, inv_.card, typed), kSeparator);
            if (!scan.unsendable.empty()) {
                Fail(kRefused, Q(UnsendableMessage(scan.unsendable)));
                return;
            }
            if (scan.frames.empty()) {
                Say(U("卡%1 中已是这些值，没有发送任何参数\n").arg(inv_.card));
                Finish(kDone);
                return;
            }
            SendWrites(scan.frames, true, {});
        });
    });
}

void Session::SendWrites(const SendList& frames, bool verify, const QString& done) {
    std::vector<DeviceFrame> writes;
    for (const SendList::Entry& e : frames.entries()) writes.push_back(e.frame);
    tx_.Send(
        frames, this,
        [this, writes, verify, done](Transmitter::Result r) {
            if (r != Transmitter::Result::kSent) {
                Fail(kLink, U("参数发送失败：链路不可用，卡中可能只有部分参数已写入"));
                return;
            }
            if (!verify) {
                Say(done);
                Finish(kDone);
                return;
            }
            afterWrite_ = true;
            ReadCard(kReadAllParameters, [this, writes] { Verify(writes); });
        },
        Transmitter::Route::kIfOpen);
}

void Session::Verify(const std::vector<DeviceFrame>& writes) {
    const std::vector<VerifiedParameter> checked =
        VerifyWrites(cat_, inv_.card, writes, kSeparator);
    std::vector<QStringList> rows;
    int differ = 0;
    for (const VerifiedParameter& p : checked) {
        rows.push_back({Q(p.record->name), Q(p.record->caption), U("已发送 ") + Q(p.sent),
                        U("卡中为 ") + Q(p.reported), p.same ? U("一致") : U("不一致")});
        if (!p.same) ++differ;
    }
    Say(AlignedTable(rows));
    if (differ == 0) {
        Say(U("校验通过：%1 个参数与卡一致\n").arg(checked.size()));
        Finish(kDone);
        return;
    }
    for (const VerifiedParameter& p : checked) {
        if (p.same) continue;
        Err(U("校验未通过：") + Q(p.record->caption) + U("（") + Q(p.record->name) +
            U("）已发送 ") + Q(p.sent) + U("，卡中为 ") + Q(p.reported));
    }
    Fail(kNoAnswer,
         U("校验未通过：%1 个参数与卡不一致（共 %2 个）").arg(differ).arg(checked.size()));
}

void Session::Save() {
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

void Session::Load() {
    QFile f(inv_.file);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.read(static_cast<qint64>(kSetFileMaxBytes) + 1);
    if (!f.isOpen() || f.error() != QFileDevice::NoError) {
        Fail(kRefused, U("无法读取参数文件 ") + inv_.file + U("：") + f.errorString());
        return;
    }
    const SetFile file = ReadSetFile(std::string_view(bytes.constData(), bytes.size()),
                                     static_cast<std::uint64_t>(std::max<qint64>(f.size(), 0)));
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
        SetFileCheck early = CheckSetFile(standard, inv_.card, file, 0);
        if (!hasMode) {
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
        if (early.fileCard != inv_.card && !inv_.yes) {
            Fail(kRefused, U("文件来自卡%1，没有载入到卡%2；确认请加 --yes")
                               .arg(early.fileCard)
                               .arg(inv_.card));
            return;
        }
    }
    OpenLink([this, file, refuse] {
        ReadCard(kReadAllParameters, [this, file, refuse] {
            const SetFileCheck checked =
                CheckSetFile(cat_, inv_.card, file, CardControlMode(cat_, inv_.card));
            if (!checked.ok()) {
                refuse(checked);
                return;
            }
            if (!checked.missing.empty()) {
                QStringList captions;
                for (const TQNvarobj* rec : checked.missing)
                    captions << Q(rec->caption) + U("（") + Q(rec->name) + U("）");
                Err(U("文件中没有以下参数，卡中保持原值：") + captions.join(U("、")));
            }
            Overrides typed;
            for (const SetFileValue& v : checked.values)
                typed[{v.record->group, v.record->subindex}] = ShowRaw(v.place, v.raw, kSeparator);
            const ParameterScan scan = ScanModifiedParameters(
                cat_, inv_.card, GridTexts(cat_, inv_.card, typed), kSeparator);
            if (!scan.unsendable.empty()) {
                Fail(kRefused, Q(UnsendableMessage(scan.unsendable)));
                return;
            }
            if (!scan.outside.empty() && !inv_.force) {
                Fail(kRefused, Q(OutsideStatedText(scan.outside)) + U("；仍要发送请加 --force"));
                return;
            }
            if (scan.frames.empty()) {
                Say(U("卡%1 中已是文件的值，没有发送任何参数\n").arg(inv_.card));
                Finish(kDone);
                return;
            }
            SendWrites(
                scan.frames, inv_.verify,
                U("已向卡%1 写入 %2 组参数（未校验）\n").arg(inv_.card).arg(scan.frames.size()));
        });
    });
}

void Session::Setpoint() {
    const int mode = inv_.mode.toInt();
    const qn::Setpoint sp = ReadSetpoint(mode, inv_.value.toStdString(), kSeparator);
    const auto card = static_cast<std::uint8_t>(inv_.card);
    Command(CommandFrame(card, fc::kSetpoint, static_cast<std::uint8_t>(mode),
                         static_cast<std::uint8_t>(sp.value & 0xFF),
                         static_cast<std::uint8_t>(sp.value >> 8), 0),
            [this, mode] {
                const PanelMode* m = FindPanelMode(mode);
                Say(U("设定值已发送到卡%1：%2 %3 %4\n")
                        .arg(inv_.card)
                        .arg(U(m->item))
                        .arg(inv_.value)
                        .arg(U(m->unit)));
                Finish(kDone);
            });
}

void Session::Output() {
    const int state = inv_.index.toInt();
    Command(CommandFrame(static_cast<std::uint8_t>(inv_.card), fc::kOutput,
                         static_cast<std::uint8_t>(state), 0, 0, 0),
            [this, state] {
                Say(U("输出状态 %1 已发送到卡%2\n").arg(state).arg(inv_.card));
                Finish(kDone);
            });
}

void Session::Stop() {
    std::vector<int> cards;
    if (inv_.allCards) {
        for (int c = 1; c <= kCardCount; ++c) cards.push_back(c);
    } else {
        cards.push_back(inv_.card);
    }
    auto left = std::make_shared<std::size_t>(cards.size());
    for (const int c : cards) {
        Command(CommandFrame(static_cast<std::uint8_t>(c), fc::kRunStop, fc::kStop, 0, 0, 0),
                [this, c, left] {
                    Say(U("停止命令已发送到卡%1\n").arg(c));
                    if (--*left == 0) Finish(kDone);
                });
    }
}

// ------------------------------------------------------------------- log ---

namespace {

// The log database beside qnpmsm.ini, opened only to read.
std::unique_ptr<LogStore> OpenLog(QString* why) {
    const QString path = QDir(DataFolder()).filePath(QString::fromLatin1(kLogFileName));
    if (!QFileInfo::exists(path)) {
        *why = U("没有记录数据库：") + path;
        return nullptr;
    }
    auto store = std::make_unique<LogStore>(path);
    if (!store->OpenReadOnly() && !store->OpenReadOnly(true)) {
        *why = U("无法打开记录数据库：") + store->errorText();
        return nullptr;
    }
    return store;
}

}  // namespace

void Session::LogExport() {
    QString why;
    const std::unique_ptr<LogStore> store = OpenLog(&why);
    if (!store) {
        Fail(kRefused, why);
        return;
    }
    const auto csv = LogCsv(*store);
    if (const QString* failed = std::get_if<QString>(&csv)) {
        Fail(kRefused, *failed);
        return;
    }
    if (const auto failed = SaveWhole(inv_.file, std::get<QByteArray>(csv))) {
        Fail(kRefused, U("未导出：") + *failed + U("（") + inv_.file + U("）"));
        return;
    }
    Say(U("记录已导出到 %1\n").arg(inv_.file));
    Finish(kDone);
}

void Session::LogTail() {
    QString why;
    const std::unique_ptr<LogStore> store = OpenLog(&why);
    if (!store) {
        Fail(kRefused, why);
        return;
    }
    LogTableModel rows;
    rows.SetStore(store.get());
    if (!rows.Open()) {
        Fail(kRefused, U("读取记录失败：") + store->errorText());
        return;
    }
    std::vector<QStringList> lines;
    QStringList titles;
    for (int c = 0; c < LogTableModel::kColumnCount; ++c)
        titles << rows.headerData(c, Qt::Horizontal).toString();
    lines.push_back(titles);
    // Newest first in the page; the newest last here, as a tail reads.
    const int n = std::min(inv_.tailRows, rows.rowCount());
    for (int r = n - 1; r >= 0; --r) {
        QStringList cells;
        for (int c = 0; c < LogTableModel::kColumnCount; ++c)
            cells << rows.data(rows.index(r, c)).toString();
        lines.push_back(cells);
    }
    Say(AlignedTable(lines));
    Finish(kDone);
}

}  // namespace qn::cli
