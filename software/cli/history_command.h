#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// velanto-upgrade-cli history [--serial S] [--since DATE] [--until DATE] [--limit N]
//                             [--json | --csv]
//                     history show ID [--json]
//                     history sync
//                     history status
// Reads the local service record; sync forwards its pending attempts to the shared record.
// `arguments` are the program's arguments after its name. Returns the exit status: 0 done, 1 a
// wrong command line or a refused setting, 2 no such attempt, 5 the record cannot be read or
// the shared record cannot be reached.
int run_history(const QStringList& arguments);

// The listing (history with no action, its filters and formats) when the command line asks for
// it and the record's reader can give it, printed; nothing otherwise, nothing printed: then
// run_history() runs the whole command. It needs no QCoreApplication and prints no text of
// ours.
std::optional<int> list_history(const QStringList& arguments);

// True when the arguments name the history command (its word first among the non-options).
bool names_history(const QStringList& arguments);

} // namespace cli
