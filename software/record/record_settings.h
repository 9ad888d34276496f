#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The record's settings: the [record] group of velanto-upgrade.conf, the user's file first
// ($XDG_CONFIG_HOME/velanto/, ~/.config/velanto/ when unset), then the system's
// ($XDG_CONFIG_DIRS, /etc/xdg when unset, each with velanto/velanto-upgrade.conf), a key
// taken from the first file that has it:
//
//   [record]
//   bench=Bench 3                    the bench's name (default: the host name); a value with
//                                    a comma, a quote or edge spaces goes in double quotes,
//                                    with \" and \\ inside
//   shared=service=velanto-record    the shared record: a libpq connection string or URI, or
//                                    service=NAME (~/.pg_service.conf); none when empty
//   user=login                       login: the login name is kept with each attempt; none
//   required=false                   true: a front end does not upgrade without its record
//   keep=true                        false: no attempt is recorded, nothing is forwarded (the
//                                    record is neither opened nor made); refused beside
//                                    required=true
//
// $VELANTO_BENCH and $VELANTO_RECORD_SHARED win over the files. A password in the shared
// setting is refused: it belongs in ~/.pgpass (mode 0600) or the service file.
namespace record {

enum class UserMode { login, none };

struct Settings {
    QString bench;
    QString shared; // as given; never shown, never logged
    UserMode user = UserMode::login;
    bool required = false;
    bool keep = true;

    enum class Problem {
        none,
        password_in_shared, // the shared setting holds a password: refused
        invalid_value,      // a value that means nothing (user=maybe, a shared text that
                            // does not parse)
    };
    Problem problem = Problem::none;
    QString message; // what is wrong, for the user; names no password

    bool ok() const { return problem == Problem::none; }
    bool has_shared() const { return !shared.trimmed().isEmpty(); }
};

// The files read, the first one winning.
QStringList settings_files(const QProcessEnvironment& environment);

// The settings of these files and this environment.
Settings read_settings(const QStringList& files, const QProcessEnvironment& environment);
// The settings of this process.
Settings load_settings();

// Where the local record is: $XDG_DATA_HOME/velanto-upgrade/service-record.sqlite
// (~/.local/share/... when unset).
QString record_file_path(const QProcessEnvironment& environment);
QString record_file_path();

// A path as a message may show it: the home folder as "~"; any other absolute path by its
// file name alone.
QString shown_path(const QString& path);

} // namespace record
