#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// A libpq connection string, as the shared setting gives it: "key=value ..." (values quoted
// with single quotes where they hold spaces, \' and \\ inside), a URI
// "postgresql://user@host:port/dbname?key=value", or just "service=NAME".
namespace record {

struct ConnInfo {
    QVector<QPair<QString, QString>> parameters; // in the order given, keys in lower case
    QString error;                               // why the text does not parse; empty if it does

    bool valid() const { return error.isEmpty(); }
    bool has(const QString& key) const;
    QString value(const QString& key) const;
    void set(const QString& key, const QString& value);

    // A password is given in the text (password=..., or user:password@ in a URI).
    bool has_password() const { return has("password"); }

    // The parameters again as a libpq string, every value quoted; a password never.
    QString text() const;
    // For messages and logs: where it connects (service, host, port, dbname, user), and never
    // a password.
    QString description() const;
};

ConnInfo parse_conninfo(const QString& text);

} // namespace record
