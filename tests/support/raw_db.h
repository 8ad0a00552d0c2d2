#pragma once
// The log file as another program sees it: a connection of the test's own,
// independent of the store under test, to read what really is in the file
// or to hold a lock on it.

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "files/utf8.h"

namespace qn::test {

class RawDb {
  public:
    explicit RawDb(const QString& path)
        : name_(QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        ok_ = db.open();
    }
    ~RawDb() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool ok() const { return ok_; }

    // Runs one statement; true when it ran.
    bool Exec(const QString& sql, QString* error = nullptr) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        const bool done = q.exec(sql);
        if (!done && error) *error = q.lastError().text();
        return done;
    }

    // Every row of a query, each as its columns' texts joined by '|'; a NULL
    // shows as "<null>".
    QStringList Rows(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        QStringList out;
        if (!q.exec(sql)) {
            ADD_FAILURE() << "query failed: " << q.lastError().text().toStdString();
            return out;
        }
        while (q.next()) {
            QStringList cols;
            for (int c = 0; c < q.record().count(); ++c) {
                cols << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
            }
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }

    QString One(const QString& sql) {
        const QStringList r = Rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

  private:
    QString name_;
    bool ok_ = false;
};

// Overwrites the root page of the log's table with a page of no valid type
// and bumps the file's change counter, as damage from outside would: reads
// that miss the table go on, the first write that reaches it fails.
inline void DamageTheRows(const QString& path) {
    const int root =
        RawDb(path)
            .One(QStringLiteral("select rootpage from sqlite_master where name = 'qncur'"))
            .toInt();
    ASSERT_GT(root, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    ASSERT_EQ(header.size(), 100);
    const int pageSize = (static_cast<quint8>(header[16]) << 8) | static_cast<quint8>(header[17]);
    ASSERT_GE(pageSize, 512);
    ASSERT_TRUE(f.seek(static_cast<qint64>(root - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(pageSize, '\xff')), pageSize);
    QByteArray counter = header.mid(24, 4);
    counter[3] = static_cast<char>(counter[3] + 1);
    ASSERT_TRUE(f.seek(24));
    ASSERT_EQ(f.write(counter), 4);
}

}  // namespace qn::test
