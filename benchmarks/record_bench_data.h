#pragma once

#include "store.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>

// A local record of many finished attempts for the record's benchmarks: made by the store (its
// schema), filled in one transaction behind its back, as a bench's years of use would leave it.
namespace record_bench {

// count attempts at `serials` units (unit i of attempt n is n % serials), a minute apart,
// all of this bench and pending; false with why when it failed.
inline bool make_record(const QString& path, int count, int serials, const QString& bench,
                        QString* why) {
    {
        record::Store store;
        const record::OpenStatus opened = store.open(path);
        if (!opened.writable()) {
            *why = opened.message;
            return false;
        }
    }
    const QString name = "record-bench-fill-" + path;
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery insert(db);
        ok = ok && insert.prepare(
                       "INSERT INTO attempts (attempt_id, origin, serial, usb_path, product, "
                       "revision_before, revision_after, verdict, image_revision, image_sha256, "
                       "phase, percent, write_verdict, outcome, fault, dfu_exit_code, started_at, "
                       "ended_at, bench, host, login_user, program_version, dfu_util_version, pid, "
                       "process_start, boot_id) VALUES (?, 'cli', ?, '1-2.3', 3, 'C1', 'C2', "
                       "'needs_upgrade', 'C2', "
                       "'9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08', "
                       "'writing', 100, 'written_leave_unconfirmed', 'verified', 'none', 74, ?, "
                       "?, ?, 'bench-pc', 'technician', '1.0.0', '0.11', 4242, 1, 'old-boot')");
        const qint64 start =
            QDateTime::fromString("2020-01-01T08:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
        for (int n = 0; ok && n < count; ++n) {
            insert.bindValue(0, QUuid::createUuid().toString(QUuid::WithoutBraces));
            insert.bindValue(1, QString("SN%1").arg(n % serials, 8, 10, QChar('0')));
            insert.bindValue(2, start + qint64(n) * 60000);
            insert.bindValue(3, start + qint64(n) * 60000 + 45000);
            insert.bindValue(4, bench);
            ok = insert.exec();
        }
        if (!ok) {
            *why = insert.lastError().text();
        }
        insert.finish();
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace record_bench
