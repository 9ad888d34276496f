#pragma once

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reading and changing a record file behind the store's back, as another program would.
namespace record_files {

inline QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

// Runs statements on the file through a connection of its own, closed before it returns; the
// first failure's text, empty when all ran.
inline QString run_sql(const QString& path, const QStringList& statements) {
    static QAtomicInteger<int> counter;
    const QString name = QString("record-files-%1").arg(++counter);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = db.lastError().text();
        }
        for (const QString& statement : statements) {
            if (!failure.isEmpty()) {
                break;
            }
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                failure = statement + ": " + query.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

// The first column of a query's rows.
inline QStringList query_column(const QString& path, const QString& statement) {
    static QAtomicInteger<int> counter;
    const QString name = QString("record-files-read-%1").arg(++counter);
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement)) {
                while (query.next()) {
                    values << query.value(0).toString();
                }
            } else {
                values << "error: " + query.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

} // namespace record_files
