#pragma once

#include "entry.h"
#include "row_entry.h"
#include "store.h"

#include <QString>
#include <optional>
#include <vector>

struct sqlite3;

// The history of the local record read through SQLite itself, read only: what a user's
// `history` runs, as fast as the sqlite3 tool. Qt SQL hands each of a row's 28 values over as a
// QVariant, converted to UTF-16 by SQLite, and its driver is a plugin to load; here the values
// come as SQLite keeps them, and nothing is written (a running row whose process has gone reads
// interrupted, as in Store::history(), and is left for the next writer to mark). It reads only
// a record of this version that opens and reads cleanly: for anything else (no file yet, an
// earlier or later schema, a damaged file) the caller goes by the Store, which knows what to
// tell the user.
namespace record {

class HistoryReader {
public:
    HistoryReader() = default;
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // True when the file is a record of this version, open for reading.
    bool open(const QString& path);
    // Newest first, as Store::history(); nothing when the read failed. With
    // RowPart::plain_line the entries hold only what text_line() shows.
    std::optional<std::vector<Entry>> history(const HistoryFilter& filter,
                                              RowPart part = RowPart::all) const;

private:
    sqlite3* db = nullptr;
};

} // namespace record
