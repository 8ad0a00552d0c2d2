#include "currentlog/current_log.h"

#include <QDir>

namespace qn {

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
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
      clock_([] { return QDateTime::currentDateTime(); }) {
    table_.SetStore(&store_);
    connect(&table_, &LogTableModel::postFailed, this, [this] { PageFailed(U("修改未保存：")); });
    openError_ = U("数据库未打开");
}

CurrentLog::~CurrentLog() {
    // An edit still open is the operator's work: keep it.
    table_.PostPending();
}

bool CurrentLog::OpenLogDatabase() {
    table_.Close();
    const bool ok = store_.Open();
    openError_ = ok ? QString() : store_.errorText();
    emit statusChanged();
    return ok;
}

void CurrentLog::CaptureLogValue(int card, int group, int subindex, const QString& text) {
    if (card != kLogCard || !rules_.logEnabled()) return;  // the common case, kept cheap
    const std::optional<CurrentRow> row = rules_.Capture(card, group, subindex, text.toStdString());
    if (!row) return;
    InsertCurrentRecord(QString::fromStdString(row->cardid), QString::fromStdString(row->speed),
                        QString::fromStdString(row->iq), QString::fromStdString(row->iu),
                        QString::fromStdString(row->iv));
}

bool CurrentLog::InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                                     const QString& iu, const QString& iv) {
    const QString dtim = QString::fromStdString(FormatLogTime(ToLocalTime(clock_())));
    if (store_.InsertCurrentRecord(cardid, speed, iq, iu, iv, dtim)) return true;
    ++unwritten_;
    if (store_.isOpen()) writeError_ = store_.errorText();
    emit statusChanged();
    return false;
}

void CurrentLog::ShowData() {
    table_.PostPending();
    if (!usable()) OpenLogDatabase();
    if (!usable()) return;
    pageError_.clear();
    if (!table_.Open()) PageFailed(U("读取记录失败："));
    emit statusChanged();
}

void CurrentLog::EnterPage() {
    // With no database there is nothing to open: the status says why.
    if (!usable() || table_.isOpen()) return;
    if (!table_.Open()) PageFailed(U("读取记录失败："));
}

void CurrentLog::DeleteAll() {
    if (!usable()) return;
    table_.PostPending();
    pageError_.clear();
    if (!store_.DeleteAll()) {
        PageFailed(U("删除未完成："));
    } else if (!table_.Open()) {
        PageFailed(U("读取记录失败："));
    }
    emit statusChanged();
}

bool CurrentLog::DeleteRow(int row) {
    if (!table_.isOpen() || row < 0 || row >= table_.rowCount()) return false;
    if (!table_.DeleteRow(row)) {
        PageFailed(U("删除未完成："));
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

void CurrentLog::PageFailed(const QString& what) {
    pageError_ = what + store_.errorText();
    emit statusChanged();
}

QString CurrentLog::StatusText() const {
    QStringList parts;
    if (!usable()) {
        parts << U("记录数据库不可用：") + openError_;
    } else if (unwritten_ > 0 && !writeError_.isEmpty()) {
        parts << U("写入记录失败：") + writeError_;
    }
    if (unwritten_ > 0) parts << U("本次运行共有 %1 行未写入").arg(unwritten_);
    if (!pageError_.isEmpty()) parts << pageError_;
    return parts.join(U("；"));
}

}  // namespace qn
