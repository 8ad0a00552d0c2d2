/*
 * Moves a card's parameters between the card, a file and the grid, and compares what was sent with
 * what the card then reports. A save or a sent write leaves its job in the card's Read entry and
 * starts a read; ReadDone or ReadFailed takes the job out later, so one read can serve both. Heard
 * feeds the incoming records to that read and keeps one bit per reported group, which tells the
 * card's values from defaults. A load sends nothing: it checks the file, fills the grid and lets
 * Remark show the differences. The per-card arrays are indexed by the card number itself, so a
 * number is checked before it is used.
 */
#include "paramset/parameter_sets.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>
#include <utility>

#include "catalogue/conversion.h"
#include "commands/live_refresh.h"
#include "commands/parameter_scan.h"
#include "files/save_whole.h"
#include "files/utf8.h"
#include "link/frames.h"
#include "operator/prompter.h"
#include "paramset/set_file.h"
#include "paramset/verify_rule.h"

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ParameterSets)
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The bit of a parameter group in a read's tally; -1 for any other group.
int GroupBit(int group) {
    const auto it = std::find(kParameterGroups.begin(), kParameterGroups.end(), group);
    // The bit is the group's position in kParameterGroups, not its number: the third group listed
    // gives 2.
    return it == kParameterGroups.end() ? -1 : static_cast<int>(it - kParameterGroups.begin());
}

// One bit per parameter group: five groups would give (1 << 5) - 1 = 31. The masks are eight bits
// wide, so a list of more than eight groups would lose bits here.
constexpr std::uint8_t kAllGroups = (1u << kParameterGroups.size()) - 1;

QString Seconds(int ms) {
    return QString::number(ms / 1000.0, 'f', 1);
}

}  // namespace

QString SetFileStamp(const QDateTime& now) {
    // Minutes east of UTC. The sign is split off first, because an offset of less than an hour has
    // 0 hours and would lose it. For -12600 seconds: offset -210, magnitude 210, then 210 / 60 = 3
    // and 210 % 60 = 30, so "-03:30".
    const int offset = now.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

ParameterSets::ParameterSets(Transmitter& transmitter, Catalogue& catalogue, Prompter& prompter,
                             LiveRefresh& refresh, Hooks hooks, char decimalSeparator,
                             QString program, QObject* parent)
    : QObject(parent),
      tx_(&transmitter),
      catalogue_(catalogue),
      prompter_(prompter),
      refresh_(&refresh),
      hooks_(std::move(hooks)),
      sep_(decimalSeparator),
      program_(std::move(program)),
      folder_(QDir::homePath()) {
    for (int card = 1; card <= kCardCount; ++card) {
        // Each read is a child of this object and is deleted with it. Its signals lead to just two
        // ends, ReadDone and ReadFailed, so a waiting save or verify is settled there and nowhere
        // else.
        auto* read = new CardRead(transmitter, this);
        connect(read, &CardRead::completed, this, [this](int c) { ReadDone(c); });
        connect(read, &CardRead::sent, this, [this](int c, Transmitter::Result result) {
            // A request that went out needs nothing yet: its outcome comes as completed or ended.
            if (result != Transmitter::Result::kSent) ReadFailed(c, Text::tr("读取命令未能发出"));
        });
        connect(read, &CardRead::ended, this, [this](int c, int in, int count) {
            ReadFailed(c, in == 0 ? Text::tr("卡%1 在 %2 秒内没有应答").arg(c).arg(Seconds(kReadMs))
                                  : Text::tr("卡%1 在 %2 秒内只送回 %3/%4 组参数")
                                        .arg(c)
                                        .arg(Seconds(kReadMs))
                                        .arg(in)
                                        .arg(count));
        });
        reads_[static_cast<std::size_t>(card)].read = read;
    }
    // The hooks are called from here on, while the constructor still runs, so they must not rely
    // on the caller already having this object.
    for (int card = 1; card <= kCardCount; ++card) ShowRead(card);
}

ParameterSets::~ParameterSets() {
    for (Read& r : reads_) {
        // A hold left behind would keep the live refresh stopped after this object is gone.
        // refresh_ is a QPointer and reads as null if the refresh was destroyed first.
        if (r.held && refresh_) refresh_->Release();
        r.held = false;
    }
}

// ------------------------------------------------------------------ save ---

void ParameterSets::Save(int card) {
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    // The fresh read puts the card's values into the grid over whatever
    // the operator typed or loaded there.
    if (const int pending = PendingCount(card); pending > 0) {
        AskToReplace(card, pending, [this, card, pending] { SaveAs(card, pending); });
        return;
    }
    SaveAs(card, 0);
}

void ParameterSets::AskToReplace(int card, int pending, std::function<void()> go) {
    prompter_.AskThen(Text::tr("卡%1 有 %2 个未发送的修改。保存前要先从卡中读取全部参数，"
                               "表格中的这些修改会被卡中的值替换。继续吗？")
                          .arg(card)
                          .arg(pending),
                      this, [go = std::move(go)](bool yes) {
                          if (yes) go();
                      });
}

void ParameterSets::SaveAs(int card, int pendingAgreed) {
    // The chooser takes no context object, unlike AskThen, so the callback has to check for itself
    // that this object still exists.
    const QPointer<ParameterSets> self(this);
    const QString name =
        U("卡%1参数-%2.%3")
            .arg(card)
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
            .arg(QLatin1String(kSetFileSuffix));
    if (!hooks_.chooseSave) return;
    hooks_.chooseSave(Text::tr("保存参数"), StartIn(name), Text::tr("参数文件 (*.qnp)"),
                      [self, card, pendingAgreed](const QString& path) {
                          if (self) self->SaveTo(card, path, pendingAgreed);
                      });
}

void ParameterSets::SaveTo(int card, QString path, int pendingAgreed) {
    if (!tx_ || path.isEmpty()) return;
    // The window stayed usable while the dialog was open: changes typed
    // meanwhile are not replaced unasked.
    if (const int pending = PendingCount(card); pending > pendingAgreed) {
        // If the operator agreed to losing 2 changes and there are 3 by now, he is asked about 3.
        // A Yes comes back here with 3 agreed and the same path, so the file dialog is not shown
        // again; a fourth change made during the question would ask once more.
        AskToReplace(card, pending, [this, card, path, pending] { SaveTo(card, path, pending); });
        return;
    }
    // Only a name without any suffix gets ours; one typed as "a.txt" is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(kSetFileSuffix);
    Remember(path);
    // Must be in place before the read starts: ReadDone and ReadFailed know of the save only
    // through savePath. A second save for the card before the read ends replaces the first one's
    // path.
    reads_[static_cast<std::size_t>(card)].savePath = path;
    Status(card, Text::tr("正在读取卡%1的全部参数……").arg(card), false, path);
    RequestRead(card);
}

void ParameterSets::WriteSet(int card, const QString& path) {
    SetFileHeader header;
    header.program = program_.toStdString();
    header.card = card;
    header.saved = SetFileStamp(QDateTime::currentDateTime()).toStdString();
    // What the card reported: the records hold nothing else (a send
    // changes none of them; the card's replies do).
    const std::string text = FormatSetFile(catalogue_, card, header);
    const QString file = QFileInfo(path).fileName();
    // SaveWhole returns the reason when it fails and nothing when the file is written.
    if (const std::optional<QString> why = SaveWhole(path, QByteArray::fromStdString(text))) {
        Status(card, Text::tr("未保存：%1").arg(*why), true, path);
        prompter_.Tell(Text::tr("保存参数失败：%1\n%2").arg(*why, path));
        return;
    }
    Status(card, Text::tr("已保存：%1").arg(file), false, path);
}

// ------------------------------------------------------------------ load ---

void ParameterSets::Load(int card) {
    // No transmitter is needed here, since a load only changes the grid.
    if (!Catalogue::ValidCard(card)) return;
    if (!hooks_.chooseOpen) return;
    const QPointer<ParameterSets> self(this);
    hooks_.chooseOpen(Text::tr("载入参数"), folder_, Text::tr("参数文件 (*.qnp);;所有文件 (*)"),
                      [self, card](const QString& path) {
                          if (self) self->LoadFrom(card, path);
                      });
}

void ParameterSets::LoadFrom(int card, const QString& path) {
    if (path.isEmpty()) return;
    Remember(path);
    const QString name = QFileInfo(path).fileName();

    QFile f(path);
    QByteArray bytes;
    // One byte more than the limit is enough to show that a file is too long, without taking a
    // huge file into memory.
    if (f.open(QIODevice::ReadOnly)) bytes = f.read(static_cast<qint64>(kSetFileMaxBytes) + 1);
    // Catches both a file that did not open and one that failed while being read; otherwise a
    // partial read would be parsed as if it were the whole file.
    if (!f.isOpen() || f.error() != QFileDevice::NoError) {
        Status(card, Text::tr("未载入：无法读取 %1").arg(name), true, path);
        prompter_.Tell(Text::tr("载入参数失败：无法读取文件（%1）\n%2").arg(f.errorString(), path));
        return;
    }
    // Taken over the bytes that are parsed below, not by reading the file a second time, so the
    // hash belongs to exactly the values that reach the grid.
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const SetFile file = ReadSetFile(std::string_view(bytes.constData(), bytes.size()),
                                     static_cast<std::uint64_t>(std::max<qint64>(f.size(), 0)));

    const SetFileCheck checked = CheckLoad(card, file);
    // Errors are reported before the question about the card, so the operator is not asked about a
    // file that cannot be loaded anyway.
    if (!checked.ok()) {
        RefuseLoad(card, path, checked);
        return;
    }
    if (checked.fileCard != card) {
        // The question leaves the window usable; the card may report meanwhile,
        // so the file is checked again on Yes.
        prompter_.AskThen(
            Text::tr("文件来自卡%1，确定载入到卡%2吗？").arg(checked.fileCard).arg(card), this,
            [this, card, path, file, sha256, fileCard = checked.fileCard](bool go) {
                if (!go) {
                    Status(card, Text::tr("未载入：文件来自卡%1").arg(fileCard), false, path);
                    return;
                }
                Fill(card, path, file, sha256);
            });
        return;
    }
    Fill(card, path, file, sha256);
}

SetFileCheck ParameterSets::CheckLoad(int card, const SetFile& file) const {
    // The control parameter is checked under the mode a send will find:
    // the file's, or the one the grid holds now.
    const std::uint8_t mode = ScanPending(catalogue_, card, Texts(card), sep_).mode;
    return CheckSetFile(catalogue_, card, file, mode);
}

// Used by the first check and by the one in Fill; both come before any cell is written, so the
// grid is as it was.
void ParameterSets::RefuseLoad(int card, const QString& path, const SetFileCheck& checked) {
    Status(card,
           Text::tr("未载入 %1：文件有 %2 处错误")
               .arg(QFileInfo(path).fileName())
               .arg(checked.problems.size()),
           true, path);
    prompter_.Tell(Text::tr("参数文件有错误，没有载入任何参数：\n%1\n\n%2")
                       .arg(path, Q(SetFileProblemsText(checked.problems))));
}

void ParameterSets::Fill(int card, const QString& path, const SetFile& file, const QString& sha256,
                         bool confirmed) {
    const QString name = QFileInfo(path).fileName();
    // Everything that can refuse or ask stands before the first setValue below, so a file that is
    // turned down leaves no cell half changed. `missing` is not an error by itself: such a file is
    // still ok() and is treated separately.
    const SetFileCheck checked = CheckLoad(card, file);
    if (!checked.ok()) {
        RefuseLoad(card, path, checked);
        return;
    }

    // A file that lacks some parameters leaves the card's values in their
    // place: unread, those would be the program's defaults, sent with the
    // file's values of the same group.
    if (!checked.missing.empty() && !AllRead(card)) {
        Status(card,
               Text::tr("未载入 %1：文件缺 %2 个参数，卡%3的参数尚未读出")
                   .arg(name)
                   .arg(checked.missing.size())
                   .arg(card),
               true, path);
        prompter_.Tell(Text::tr("文件缺 %1 个参数，没有载入任何参数。\n%2，再载入。")
                           .arg(checked.missing.size())
                           .arg(ReadFirstText(card)));
        return;
    }
    // Values outside the range their unit column states: loaded only when
    // the operator says so (the send asks again).
    if (!confirmed) {
        std::vector<OutsideStated> outside;
        // All offending values are gathered first, so that the operator gets one question for the
        // file and not one per value.
        for (const SetFileValue& v : checked.values) {
            if (OutsideStatedRange(catalogue_, card, *v.record, v.raw)) {
                outside.push_back({ShownCaption(*v.record), ShowRaw(v.place, v.raw, sep_),
                                   StatedRangeOf(*v.record)->text});
            }
        }
        if (!outside.empty()) {
            prompter_.AskThen(
                Q(OutsideStatedText(outside)) + Text::tr("\n仍要载入吗？"), this,
                [this, card, path, file, sha256](bool yes) {
                    if (yes) {
                        // Goes through all the checks again, because the window stayed usable
                        // during the question; `confirmed` skips only the question itself.
                        Fill(card, path, file, sha256, true);
                        return;
                    }
                    Status(
                        card,
                        Text::tr("未载入 %1：有超出建议范围的值").arg(QFileInfo(path).fileName()),
                        false, path);
                });
            return;
        }
    }
    // A whole file gives every group known values, so GroupKnown holds even for a card that was
    // not read. AllRead stays as it was, since the card itself reported nothing.
    if (checked.missing.empty()) filled_[static_cast<std::size_t>(card)] = kAllGroups;

    // These marks tell of an earlier comparison and would otherwise show through on cells that now
    // hold the file's values.
    verified_[static_cast<std::size_t>(card)].clear();
    remarking_ = true;  // one marking after all cells, not one per cell
    for (const SetFileValue& v : checked.values) {
        // Written with the same separator that ScanPending reads the cells with.
        const QString text = Q(ShowRaw(v.place, v.raw, sep_));
        if (hooks_.setValue) hooks_.setValue(card, v.record->row, text);
        if (hooks_.fromFile) hooks_.fromFile(card, v.record->row, name, sha256, text);
    }
    // Must be cleared before the call below, as Remark returns at once while it is set.
    remarking_ = false;
    Remark(card);

    // Counts only what differs from the card: a file with 40 values of which 37 equal the reported
    // ones leaves 3 to send.
    const int pending = PendingCount(card);
    QString text = pending > 0 ? Text::tr("已载入 %1：%2 个参数待发送").arg(name).arg(pending)
                               : Text::tr("已载入 %1：与卡中相同，没有待发送的修改").arg(name);
    if (!checked.missing.empty()) {
        QStringList captions;
        for (const TQNvarobj* rec : checked.missing) captions << Q(ShownCaption(*rec));
        text += Text::tr("；文件缺 %1 个参数").arg(checked.missing.size());
        Status(card, text, false,
               Text::tr("%1\n文件中没有：%2").arg(path, captions.join(Text::tr("、"))));
        // Set after Status, which clears it; the other way round the line would stay after the
        // changes are sent.
        pendingShown_[static_cast<std::size_t>(card)] = pending > 0;
        prompter_.Tell(Text::tr("已载入，但文件中没有以下参数，表格中保持原样：\n%1")
                           .arg(captions.join(U("\n"))));
        return;
    }
    Status(card, text, false, path);
    // After Status for the same reason as above.
    pendingShown_[static_cast<std::size_t>(card)] = pending > 0;
}

// ---------------------------------------------------------------- verify ---

void ParameterSets::Written(int card, const SendList& frames) {
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    Read& r = reads_[static_cast<std::size_t>(card)];
    // Writes sent while an earlier verify waits are checked by the same read.
    for (const SendList::Entry& e : frames.entries()) {
        const DeviceFrame& f = e.frame;
        // Byte 0 is the card and byte 1 the function code; group writes lie from kWriteGroup up
        // to, but not including, kReport. Code kWriteGroup + 2 is thus group 2. Other frames carry
        // nothing to compare and are passed over.
        if (f[0] == card && f[1] >= fc::kWriteGroup && f[1] < fc::kReport) {
            // Keyed by group, so a later write of the same group replaces the earlier one: the
            // comparison is with the values sent last.
            r.verify[f[1] - fc::kWriteGroup] = f;
            if (hooks_.sent) hooks_.sent(card, f[1] - fc::kWriteGroup);
        }
    }
    // Nothing to compare, so no read is started. Writes still waiting from an earlier call count
    // too.
    if (r.verify.empty()) return;
    verified_[static_cast<std::size_t>(card)].clear();
    Remark(card);
    Status(card, Text::tr("正在校验：读取卡%1的全部参数……").arg(card), false);
    RequestRead(card);
}

// Runs from ReadDone, when the catalogue holds what the card has just reported; called earlier, it
// would compare the writes with old values.
void ParameterSets::Verify(int card, const std::vector<DeviceFrame>& writes) {
    const std::vector<VerifiedParameter> results = VerifyWrites(catalogue_, card, writes, sep_);
    auto& marks = verified_[static_cast<std::size_t>(card)];
    marks.clear();
    QStringList differing;
    for (const VerifiedParameter& v : results) {
        // Called for each compared parameter, whether it agrees or not.
        if (hooks_.verified) hooks_.verified(card, *v.record);
        if (v.same) {
            marks[v.record->row] = {CellMark::kAgrees,
                                    Text::tr("已校验：卡中为 %1").arg(Q(v.reported))};
            continue;
        }
        marks[v.record->row] = {CellMark::kDiffers,
                                Text::tr("已发送：%1\n卡中为：%2").arg(Q(v.sent), Q(v.reported))};
        differing << Text::tr("%1：已发送 %2，卡中为 %3")
                         .arg(Q(ShownCaption(*v.record)), Q(v.sent), Q(v.reported));
    }
    // The marks were only stored so far; this puts them on the cells.
    Remark(card);
    if (differing.isEmpty()) {
        Status(card, Text::tr("校验通过：%1 个参数与卡一致").arg(results.size()), false);
        return;
    }
    Status(card,
           Text::tr("校验未通过：%1 个参数与卡不一致（共 %2 个）")
               .arg(differing.size())
               .arg(results.size()),
           true, differing.join(U("\n")));
}

// ----------------------------------------------------------------- reads ---

void ParameterSets::RequestRead(int card) {
    if (!tx_) return;
    Read& r = reads_[static_cast<std::size_t>(card)];
    // The replies come in while no live request competes with them.
    if (!r.held && refresh_) {
        refresh_->Hold();
        r.held = true;
    }
    r.read->Start(card, kReadAllParameters, kReadMs);
}

void ParameterSets::Heard(const std::vector<RecordUpdate>& updates) {
    // One decoding can bring many records of a card; the set has each card handled once.
    std::set<int> cards;
    for (const RecordUpdate& u : updates) {
        if (!u.record || u.record->kind != kParameter || !Catalogue::ValidCard(u.card)) continue;
        cards.insert(u.card);
        // A single record is enough to count its group as reported. Bits are only added here;
        // ForgetReports clears them.
        const int bit = GroupBit(u.group);
        if (bit >= 0)
            read_[static_cast<std::size_t>(u.card)] |= static_cast<std::uint8_t>(1u << bit);
    }
    for (const int card : cards) {
        ShowRead(card);
        // A read this completes ends here, before the cells are marked.
        reads_[static_cast<std::size_t>(card)].read->Heard(updates);
        // Cells are compared with what the card reported, so a new report can begin or end a
        // pending mark without any cell being edited.
        Remark(card);
    }
}

void ParameterSets::ReadDone(int card) {
    Read& r = reads_[static_cast<std::size_t>(card)];
    // Both jobs are taken out before anything else runs, so each is done once and a request made
    // during the work below starts with empty slots.
    const std::optional<QString> path = std::exchange(r.savePath, std::nullopt);
    const std::map<int, DeviceFrame> verify = std::exchange(r.verify, {});
    // The live refresh resumes before the file is written or a message shown.
    EndRead(card);
    // When a save and a verify shared the read, the file is written first and the verify's status
    // line is the one that remains.
    if (path) WriteSet(card, *path);
    if (!verify.empty()) {
        std::vector<DeviceFrame> writes;
        // The map hands the frames over in ascending order of group.
        for (const auto& [group, frame] : verify) writes.push_back(frame);
        Verify(card, writes);
    }
}

void ParameterSets::ReadFailed(int card, const QString& why) {
    Read& r = reads_[static_cast<std::size_t>(card)];
    const std::optional<QString> path = std::exchange(r.savePath, std::nullopt);
    // Only whether a verify was waiting matters now; its frames are dropped, as there are no
    // complete reports to compare them with.
    const bool verifying = !std::exchange(r.verify, {}).empty();
    EndRead(card);
    if (path) {
        Status(card, Text::tr("未保存：%1").arg(why), true, *path);
        prompter_.Tell(Text::tr("参数未保存：%1，没有写文件。\n%2").arg(why, *path));
    }
    // Nothing is marked: the card confirmed nothing.
    if (verifying)
        Status(card, Text::tr("校验失败：%1").arg(why), true,
               Text::tr("无法确认卡中的参数与发送的一致"));
}

void ParameterSets::EndRead(int card) {
    Read& r = reads_[static_cast<std::size_t>(card)];
    // Both outcomes pass through here, so the read is inactive and the hold returned before any
    // result is shown.
    r.read->Cancel();
    if (r.held) {
        // Cleared before Release, so that a call leading back here cannot release the same hold
        // twice.
        r.held = false;
        if (refresh_) refresh_->Release();
    }
}

bool ParameterSets::Reading(int card) const {
    // The card is checked first, as it is used as an array index.
    return Catalogue::ValidCard(card) && reads_[static_cast<std::size_t>(card)].read->active();
}

// ----------------------------------------------------------------- marks ---

void ParameterSets::CellsChanged(int card) {
    // Fill and Remark write cells themselves; without this test each of those writes would start
    // another marking.
    if (remarking_ || !Catalogue::ValidCard(card)) return;
    Remark(card);
}

int ParameterSets::PendingCount(int card) const {
    if (!Catalogue::ValidCard(card)) return 0;
    // Counted afresh from the grid's texts on each call, so the number is right even in the middle
    // of a dialog.
    return static_cast<int>(ScanPending(catalogue_, card, Texts(card), sep_).cells.size());
}

// Builds the marks the cells should have, compares them with those they show and passes on only
// the changes. It can be called after any event, and a call that finds nothing new leaves the
// marks alone.
void ParameterSets::Remark(int card) {
    if (remarking_) return;
    remarking_ = true;  // our own writes into the grid change cells too
    const ParameterTexts texts = Texts(card);
    const PendingScan scan = ScanPending(catalogue_, card, texts, sep_);
    // The control parameter's unit is the one its cell is read in.
    if (const TQNvarobj* rec = catalogue_.ByAddress(card, 0, 3);
        rec && hooks_.setUnit && texts.count(PlaceKey(*rec))) {
        // scan.mode follows the grid, so the unit changes as soon as another mode is entered,
        // before it is sent. A mode without a unit leaves the cell as it is.
        const std::string unit = ControlModeDisplay(scan.mode).unit;
        if (!unit.empty()) hooks_.setUnit(card, rec->row, Q(unit));
    }
    // Starts from the verify's marks and lays the pending ones over them. A cell marked kAgrees
    // turns kPending when edited, and gets kAgrees back when the edit is undone, because verified_
    // itself is not touched.
    std::map<int, Shown> want = verified_[static_cast<std::size_t>(card)];
    for (const PendingCell& c : scan.cells)
        want[c.record->row] = {CellMark::kPending,
                               Text::tr("未发送；卡中为 %1").arg(Q(c.reported))};
    std::map<int, Shown>& shown = shown_[static_cast<std::size_t>(card)];
    if (hooks_.mark) {
        for (const auto& [row, s] : shown) {
            // A row that had a mark and is to have none must be reset explicitly, as the loop
            // below visits only wanted marks.
            if (!want.count(row)) hooks_.mark(card, row, CellMark::kNone, QString());
        }
        for (const auto& [row, s] : want) {
            const auto it = shown.find(row);
            if (it == shown.end() || it->second.mark != s.mark || it->second.tip != s.tip)
                hooks_.mark(card, row, s.mark, s.tip);
        }
    }
    shown = std::move(want);
    remarking_ = false;
    // "3 个参数待发送" is no longer true once nothing is.
    if (pendingShown_[static_cast<std::size_t>(card)] && scan.cells.empty())
        Status(card, QString(), false);
}

// ----------------------------------------------------------------- helpers ---

void ParameterSets::Status(int card, const QString& text, bool alarm, const QString& detail) {
    // Any new text replaces the line, so neither flag can be true of it. A caller whose text is
    // one of the two special ones sets its flag after this call.
    unreadShown_[static_cast<std::size_t>(card)] = false;
    pendingShown_[static_cast<std::size_t>(card)] = false;
    if (hooks_.status) hooks_.status(card, text, alarm, detail);
}

// ------------------------------------------------------------ read state ---

QString ParameterSets::ReadFirstText(int card) {
    return Text::tr("请先点“刷新全部”读出卡%1的参数").arg(card);
}

void ParameterSets::ForgetReports() {
    for (int card = 1; card <= kCardCount; ++card) {
        // Values a file filled in stop counting as known too, so GroupKnown is false for every
        // group until the card reports or a whole file is loaded again.
        read_[static_cast<std::size_t>(card)] = 0;
        filled_[static_cast<std::size_t>(card)] = 0;
        ShowRead(card);
    }
}

bool ParameterSets::AllRead(int card) const {
    // Asks for the card's own reports alone; groups filled from a file do not count.
    return Catalogue::ValidCard(card) && read_[static_cast<std::size_t>(card)] == kAllGroups;
}

bool ParameterSets::GroupKnown(int card, int group) const {
    const int bit = GroupBit(group);
    if (!Catalogue::ValidCard(card) || bit < 0) return false;
    const auto i = static_cast<std::size_t>(card);
    // Either source will do. With read_ 00101 and filled_ 0 in binary, bit 2 is known and bit 1 is
    // not; after a whole file every bit is.
    return ((read_[i] | filled_[i]) >> bit) & 1u;
}

std::optional<int> ParameterSets::ReportedMode(int card) const {
    const int bit = GroupBit(0);
    // Without a report of group 0 the catalogue would still give a mode, but only the default one.
    if (!Catalogue::ValidCard(card) || !((read_[static_cast<std::size_t>(card)] >> bit) & 1u))
        return std::nullopt;
    return CardControlMode(catalogue_, card);
}

void ParameterSets::ShowRead(int card) {
    const auto i = static_cast<std::size_t>(card);
    // Three cases: with no group in, the note is shown; with some in, the grid stays unread and
    // the line is left alone; with all in, the note is taken away if it still stands.
    const bool unread = !AllRead(card);
    if (hooks_.showUnread) hooks_.showUnread(card, unread);
    // The line says it only while it is true, and gives way to any later news.
    if (unread && !unreadShown_[i] && read_[i] == 0) {
        Status(card, Text::tr("参数尚未从卡读出"), false, ReadFirstText(card));
        // After Status, which has just cleared it.
        unreadShown_[i] = true;
    } else if (!unread && unreadShown_[i]) {
        Status(card, QString(), false);
    }
}

ParameterTexts ParameterSets::Texts(int card) const {
    // Without the hook there are no texts, and so nothing to compare.
    return hooks_.parameterTexts ? hooks_.parameterTexts(card) : ParameterTexts{};
}

QString ParameterSets::StartIn(const QString& name) const {
    return QDir(folder_).filePath(name);
}

void ParameterSets::Remember(const QString& path) {
    // Called before the file is read or written, so the next dialog starts in this folder even if
    // that fails.
    folder_ = QFileInfo(path).absolutePath();
}

}  // namespace qn
