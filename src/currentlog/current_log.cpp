#include "currentlog/current_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <utility>

#include "catalogue/csv_text.h"
#include "files/utf8.h"

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(CurrentLog)
};

// A file or folder marked read-only is left unwritten, whoever runs the
// program (the superuser could otherwise write there): why, or empty.
QString ReadOnlyWhy(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.exists() && !(file.permissions() & QFileDevice::WriteOwner))
        return Text::tr("数据库文件只读");
    if (folder.isDir() && !(folder.permissions() & QFileDevice::WriteOwner))
        return Text::tr("所在文件夹只读");
    return {};
}

// SQLite names a full disk met while making the journal's files a mere
// I/O error: the free space tells which it was.
QString WithFullDisk(const QString& path, int code, const QString& why) {
    constexpr int kSqliteIoErr = 10;
    constexpr qint64 kNearlyFull = 1024 * 1024;
    if (code != kSqliteIoErr) return why;
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (!disk.isValid() || disk.bytesAvailable() >= kNearlyFull) return why;
    return Text::tr("磁盘已满（%1）").arg(why);
}

}  // namespace

LocalTime ToLocalTime(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    const QDate d = local.date();
    const QTime h = local.time();
    return {d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second(), h.msec()};
}

CurrentLog::CurrentLog(const QString& folder, QObject* parent, LogDurability durability)
    : QObject(parent),
      store_(QDir(folder).filePath(QString::fromLatin1(kLogFileName)), std::move(durability)),
      clock_() {
    table_.SetStore(&store_);
    connect(&table_, &LogTableModel::postFailed, this,
            [this] { PageFailed(Text::tr("修改未保存：%1")); });
    openError_ = Text::tr("数据库未打开");
    heldShown_.setSingleShot(true);
    heldShown_.setInterval(200);
    connect(&heldShown_, &QTimer::timeout, this, &CurrentLog::statusChanged);
}

CurrentLog::~CurrentLog() {
    // An edit still open is the operator's work: keep it.
    table_.PostPending();
    // The rows taken so far go into the file before the program ends.
    writer_.reset();
}

bool CurrentLog::OpenLogDatabase() {
    return StartOpen(false);
}

bool CurrentLog::StartOpen(bool quietly) {
    table_.Close();
    writer_.reset();
    writerFailing_ = false;
    store_.Close();
    lastAttempt_.start();
    const QFileInfo file(store_.path());
    if (!file.exists()) {
        checking_ = false;
        // A folder marked read-only gets no new file, whoever runs the program.
        const QString readOnly = ReadOnlyWhy(store_.path());
        if (!readOnly.isEmpty()) {
            Unusable(Text::tr("数据库文件不存在，无法建立：%1").arg(readOnly));
        } else {
            OpenWritable();
        }
        Opened();
        return usable();
    }
    checking_ = true;
    if (!quietly) {
        state_ = State::kChecking;
        emit statusChanged();
    }
    // A place marked read-only gets nothing written, not even the journal's
    // index that reading a WAL log makes beside it: the file is read as it
    // stands. Unless a journal with rows in it lies beside the file (the
    // program that wrote it was killed): those rows are read too.
    const QFileInfo journal(store_.path() + QStringLiteral("-wal"));
    const bool asItStands =
        !ReadOnlyWhy(store_.path()).isEmpty() && !(journal.exists() && journal.size() > 0);
    check_.Start(store_.path(), asItStands, [this](const LogCheck& c) { Checked(c); });
    return false;
}

void CurrentLog::Checked(const LogCheck& c) {
    checking_ = false;
    switch (c.result) {
        case LogCheck::Result::kSound: {
            const QString readOnly = ReadOnlyWhy(store_.path());
            if (!readOnly.isEmpty()) {
                OpenReadOnly(readOnly, c.immutable);
            } else {
                OpenWritable();
            }
            break;
        }
        case LogCheck::Result::kDamaged:
            Damaged(c.problems.value(0), c.immutable);
            break;
        case LogCheck::Result::kFailed:
            Unusable(WithFullDisk(store_.path(), c.code,
                                  DescribeLogError(c.code == 0 ? -1 : c.code, c.problems.value(0))),
                     c.code);
            break;
    }
    Opened();
}

void CurrentLog::OpenWritable() {
    if (store_.Open()) {
        state_ = State::kWritable;
        openError_.clear();
        StartWriter();
        return;
    }
    const QString why = store_.errorText();
    switch (store_.errorCode()) {
        case kLogLaterFormat:
            // Shown, never written: the newer program's rows stay as it made them.
            OpenReadOnly(why, false);
            return;
        case 3:   // SQLITE_PERM
        case 8:   // SQLITE_READONLY
        case 14:  // SQLITE_CANTOPEN
        case 23:  // SQLITE_AUTH
            // Readable but not writable here (a folder of someone else's):
            // show the rows at least, if the file is there.
            if (QFileInfo::exists(store_.path())) {
                for (const bool immutable : {false, true}) {
                    OpenReadOnly(why, immutable);
                    if (store_.isOpen()) return;
                }
            }
            break;
        default:
            break;
    }
    Unusable(WithFullDisk(store_.path(), store_.errorCode(), why), store_.errorCode());
}

void CurrentLog::OpenReadOnly(const QString& why, bool immutable) {
    readOnlyWhy_ = why;
    if (store_.OpenReadOnly(immutable)) {
        state_ = State::kReadOnly;
        openError_.clear();
    } else {
        Unusable(store_.errorText());
    }
}

void CurrentLog::Unusable(const QString& why, int code) {
    state_ = State::kUnusable;
    openError_ = why;
    // A lock or a full disk passes by itself: the rows meanwhile are kept.
    // A file refused for what it holds does not.
    passing_ = code == 5 || code == 6 || code == 13;  // busy, locked, full
}

void CurrentLog::Damaged(const QString& what, bool immutable) {
    state_ = State::kDamaged;
    damage_ = what;
    // What can still be read is shown; a file whose tree cannot be read at
    // all shows nothing.
    store_.OpenReadOnly(immutable);
}

void CurrentLog::StartWriter() {
    writer_ = std::make_unique<RowWriter>(store_.path(), store_.durability(), kMaxHeldRows, [this] {
        // Many commits a second under a flood: one call waiting at a time.
        if (writerPosted_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                writerPosted_.store(false);
                WriterChanged();
            },
            Qt::QueuedConnection);
    });
}

RowWriter::State CurrentLog::writerState() const {
    return writer_ ? writer_->state() : RowWriter::State{};
}

void CurrentLog::WriterChanged() {
    if (!writer_) return;
    const RowWriter::State st = writer_->state();
    bool changed = false;
    if (st.discarded > discardedSeen_) {
        const qint64 lost = st.discarded - discardedSeen_;
        discardedSeen_ = st.discarded;
        unwritten_ += lost;
        downLost_ += lost;
        resumed_.reset();
        changed = true;
    }
    if (st.damaged) {
        if (state_ == State::kDamaged) return;
        writeError_ = st.error;
        Damaged(st.error, false);
        emit statusChanged();
        return;
    }
    if (st.failing) {
        if (!writerFailing_) keptPeak_ = 0;
        keptPeak_ = std::max(keptPeak_, st.kept);
        changed = changed || !writerFailing_ || writeError_ != st.error;
        writerFailing_ = true;
        writeError_ = st.error;
        resumed_.reset();
        // The count of rows kept goes up as they come: the status follows.
        changed = true;
    } else if (writerFailing_) {
        writerFailing_ = false;
        resumedKept_ = keptPeak_;
        resumed_ = std::exchange(downLost_, 0);
        writeError_.clear();
        changed = true;
    } else if (downLost_ > 0 && st.committed > committedAtLoss_ && st.kept <= kMaxHeldRows / 2) {
        // Rows were dropped while the writer fell behind; it has caught up.
        resumedKept_ = 0;
        resumed_ = std::exchange(downLost_, 0);
        writeError_.clear();
        changed = true;
    } else if (downLost_ > 0) {
        changed = true;  // the count of rows dropped goes on
    }
    if (changed) emit statusChanged();
}

bool CurrentLog::Flush(int timeoutMs) {
    const bool all = !writer_ || writer_->Flush(timeoutMs);
    WriterChanged();
    return all;
}

void CurrentLog::Opened() {
    // Still locked (or the folder still missing): the rows held meanwhile
    // wait for the next try.
    if (state_ == State::kUnusable && passing_) {
        emit statusChanged();
        return;
    }
    const bool keptWhileDown = heldWhileDown_;
    heldWhileDown_ = false;
    if (state_ == State::kWritable && (downLost_ > 0 || keptWhileDown)) {
        resumedKept_ = keptWhileDown ? static_cast<qint64>(held_.size()) : 0;
        resumed_ = std::exchange(downLost_, 0);
        writeError_.clear();
    }
    // Rows that came during the check, or while the file could not be
    // opened, go in now, in their order, or are lost.
    std::vector<Row> held = std::exchange(held_, {});
    for (Row& row : held) Write(std::move(row));
    if (wantRows_ && store_.isOpen()) OpenTable();
    emit statusChanged();
}

void CurrentLog::CaptureLogValue(int card, int group, int subindex, const QString& text) {
    if (card != kLogCard || !rules_.logEnabled()) return;  // the common case, kept cheap
    Insert(rules_.Capture(card, group, subindex, text.toStdString()), 0);
}

void CurrentLog::Capture(const std::vector<RecordUpdate>& updates) {
    // One test per read while nothing is logged; card 1's texts as they are
    // while something is (no copy of every value of a full bus).
    if (!rules_.logEnabled()) return;
    for (const RecordUpdate& u : updates) {
        if (u.card == kLogCard)
            Insert(rules_.Capture(u.card, u.group, u.subindex, u.text), u.arrivedMs);
    }
}

void CurrentLog::Insert(const std::optional<CurrentRow>& row, std::int64_t arrivedMs) {
    if (!row) return;
    Take({QString::fromStdString(row->cardid), QString::fromStdString(row->speed),
          QString::fromStdString(row->iq), QString::fromStdString(row->iu),
          QString::fromStdString(row->iv), QString()},
         arrivedMs != 0 ? arrivedMs : NowMs());
}

qint64 CurrentLog::NowMs() const {
    // The system's clock read as a number: no time zone work on this thread.
    return clock_ ? clock_().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

bool CurrentLog::InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                                     const QString& iu, const QString& iv, const QDateTime& when) {
    return Take({cardid, speed, iq, iu, iv, QString()},
                when.isValid() ? when.toMSecsSinceEpoch() : NowMs());
}

bool CurrentLog::Take(LogRowText text, qint64 ms) {
    Row row{std::move(text), ms};
    // A lock, a missing folder: tried again now and then, with no help from
    // the operator. A damaged or read-only file is not: it stays so.
    if (state_ == State::kUnusable && !checking_ &&
        (!lastAttempt_.isValid() || lastAttempt_.hasExpired(kRetryMs)))
        StartOpen(true);
    if (checking_ || (state_ == State::kUnusable && passing_)) {
        // Kept, bounded, until the file can be written: a lock another
        // program holds for a while loses nothing.
        if (held_.size() >= static_cast<std::size_t>(kMaxHeldRows)) {
            return Lost(checking_
                            ? Text::tr("检查数据库期间暂存的记录过多")
                            : Text::tr("数据库不可用期间暂存的记录已达 %1 行，多出的记录被丢弃")
                                  .arg(kMaxHeldRows));
        }
        held_.push_back(std::move(row));
        if (state_ == State::kUnusable) {
            heldWhileDown_ = true;
            // The count shown follows, without a repaint for every row.
            if (held_.size() == 1) {
                emit statusChanged();
            } else if (!heldShown_.isActive()) {
                heldShown_.start();
            }
        }
        return true;
    }
    return Write(std::move(row));
}

bool CurrentLog::Write(Row row) {
    if (state_ != State::kWritable || !writer_) return Lost(QString());
    if (writer_->Take(std::move(row.text), row.ms)) return true;
    if (writer_->state().damaged) {
        WriterChanged();
        return Lost(QString());
    }
    // Dropped past the bound: the writer is flooded. The status is told at
    // the first drop and then as the writer's commits come (WriterChanged),
    // not for every row: the window has enough to do just then.
    ++unwritten_;
    resumed_.reset();
    committedAtLoss_ = writer_->state().committed;
    if (downLost_++ == 0) {
        writeError_ =
            Text::tr("暂存的记录已达 %1 行，写入跟不上，多出的记录被丢弃").arg(kMaxHeldRows);
        emit statusChanged();
    }
    return false;
}

bool CurrentLog::Lost(const QString& why) {
    ++unwritten_;
    ++downLost_;
    if (writer_) committedAtLoss_ = writer_->state().committed;
    resumed_.reset();
    if (!why.isEmpty()) writeError_ = why;
    emit statusChanged();
    return false;
}

void CurrentLog::Settle() {
    // What the page reads includes every row captured before the click. A
    // writer that cannot write now keeps its rows: they are not waited for.
    if (writer_ && !writer_->state().failing) Flush(kSettleMs);
}

void CurrentLog::OpenTable() {
    Settle();
    readNote_.clear();
    if (!table_.Open()) {
        PageFailed(Text::tr("读取记录失败：%1"));
    } else if (store_.lastReadPartial()) {
        readNote_ = Text::tr("有损坏的记录无法读出，只显示能读出的 %1 行").arg(table_.rowCount());
    }
}

void CurrentLog::ShowData() {
    table_.PostPending();
    pageError_.clear();
    wantRows_ = true;
    // Not writable: the file may have been mended, unlocked or replaced.
    if (!usable() && !checking_) OpenLogDatabase();
    if (checking_) {
        emit statusChanged();
        return;  // the rows come when the check is done
    }
    if (store_.isOpen()) OpenTable();
    emit statusChanged();
}

void CurrentLog::EnterPage() {
    wantRows_ = true;
    // With no database there is nothing to open: the status says why.
    if (checking_ || !store_.isOpen() || table_.isOpen()) return;
    OpenTable();
    emit statusChanged();
}

void CurrentLog::DeleteAll() {
    if (!store_.isOpen() || checking_) return;
    // Rows captured before the click are deleted too.
    Settle();
    table_.PostPending();
    pageError_.clear();
    if (!store_.DeleteAll()) {
        PageFailed(Text::tr("删除未完成：%1"));
    } else {
        OpenTable();
    }
    emit statusChanged();
}

bool CurrentLog::DeleteRow(int row) {
    if (!table_.isOpen() || row < 0 || row >= table_.rowCount()) return false;
    if (!table_.DeleteRow(row)) {
        PageFailed(Text::tr("删除未完成：%1"));
        return false;
    }
    if (!pageError_.isEmpty()) {
        pageError_.clear();
        emit statusChanged();
    }
    return true;
}

void CurrentLog::LeaveRow() {
    table_.PostPending();
}

std::variant<QByteArray, QString> CurrentLog::CsvFile() {
    if (checking_) return Text::tr("正在检查记录数据库，请稍后再试");
    if (!store_.isOpen()) return Text::tr("记录数据库不可用：%1").arg(openError_);
    // An edit on screen goes into the file as the page shows it.
    table_.PostPending();
    Settle();
    return LogCsv(store_, table_.sortText());
}

std::variant<QByteArray, QString> LogCsv(LogStore& store, const QString& sort) {
    // Read anew: rows added since the page fetched belong in the file too.
    LogTableModel rows;
    rows.SetStore(&store);
    if (!rows.Open()) return Text::tr("读取记录失败：%1").arg(store.errorText());
    for (int c = LogTableModel::kFirstText; c < LogTableModel::kColumnCount && !sort.isEmpty();
         ++c) {
        if (sort.section(QLatin1Char(' '), 0, 0) != LogTableModel::FieldName(c)) continue;
        rows.ToggleSort(c);  // ascending
        if (sort.endsWith(QStringLiteral(" DESC"))) rows.ToggleSort(c);
    }
    std::vector<std::string> titles;
    for (int c = 0; c < LogTableModel::kColumnCount; ++c)
        titles.push_back(LogTableModel::Title(c).toStdString());
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < LogTableModel::kColumnCount; ++c)
            cells[static_cast<std::size_t>(r)].push_back(
                rows.data(rows.index(r, c)).toString().toStdString());
    }
    return QByteArray::fromStdString(CsvDocument(titles, cells));
}

void CurrentLog::PageFailed(const QString& what) {
    pageError_ = what.arg(store_.errorText());
    emit statusChanged();
}

bool CurrentLog::faulty() const {
    return state_ == State::kUnusable || state_ == State::kDamaged || state_ == State::kReadOnly ||
           downLost_ > 0 || writerFailing_ || !pageError_.isEmpty();
}

QString CurrentLog::StatusText() const {
    QStringList parts;
    switch (state_) {
        case State::kChecking:
            parts << Text::tr("正在检查记录数据库……");
            break;
        case State::kUnusable:
            parts << Text::tr("记录数据库不可用：%1").arg(openError_);
            if (!held_.empty())
                parts << Text::tr("已暂存 %1 行，可写入时补写")
                             .arg(static_cast<qint64>(held_.size()));
            break;
        case State::kDamaged:
            parts << Text::tr("记录数据库已损坏，不再写入记录（%1）").arg(damage_);
            break;
        case State::kReadOnly:
            parts << Text::tr("记录数据库只能查看，不能记录电流：%1").arg(readOnlyWhy_);
            break;
        case State::kWritable:
            if (writerFailing_) {
                parts << Text::tr("写入记录失败：%1").arg(writeError_)
                      << Text::tr("已暂存 %1 行，可写入时补写").arg(writerState().kept);
            } else if (downLost_ > 0 && !writeError_.isEmpty()) {
                parts << Text::tr("写入记录失败：%1").arg(writeError_);
            } else if (resumed_ && *resumed_ > 0) {
                parts << Text::tr("已恢复写入记录，中断期间有 %1 行未写入").arg(*resumed_);
            } else if (resumed_) {
                parts << Text::tr("已恢复写入记录，中断期间暂存的 %1 行已补写").arg(resumedKept_);
            }
            break;
    }
    // The run's total, unless the line above already says all of it.
    const bool saidAll = state_ == State::kWritable && downLost_ == 0 && resumed_ &&
                         *resumed_ == unwritten_ && !writerFailing_;
    if (unwritten_ > 0 && !saidAll) parts << Text::tr("本次运行共有 %1 行未写入").arg(unwritten_);
    if (!readNote_.isEmpty()) parts << readNote_;
    if (!pageError_.isEmpty()) parts << pageError_;
    return parts.join(Text::tr("；"));
}

}  // namespace qn
