#pragma once
// The log file as another program sees it: a connection of the test's own,
// independent of the store under test, to read what really is in the file
// or to hold a lock on it.

#include <gtest/gtest.h>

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

}  // namespace qn::test
