#pragma once

#include <QSqlDatabase>
#include <QSqlError>

// The service record's tables in its SQLite file, and the steps from each earlier version to
// the current one (their history heads schema.cpp).
namespace record::schema {

constexpr int current_version = 2;

struct Found {
    QSqlError error;      // the file could not be read
    bool empty = false;   // no table at all: a new file
    bool foreign = false; // tables, but none of the record's version table
    int version = 0;      // of the record's version table
};

// What the open file holds; reads only.
Found read_version(QSqlDatabase db);

// Brings an empty file or one of an earlier version to current_version. Runs inside the
// caller's write transaction, so that a step that fails leaves the file as it was.
QSqlError migrate(QSqlDatabase db, int from_version);

} // namespace record::schema
