/*
 * Works out the record's settings from configuration files and environment variables, and the
 * paths of those files and of the local record. A small parser registered with QSettings reads
 * each file; read_settings() merges the files in order of precedence, lays the environment over
 * them and then checks the values. A bad value does not stop the reading: the setting keeps its
 * default where it has one, and the problem and its message are left in the result, so callers
 * must look at ok(). The environment is passed in, and only the overloads without that argument
 * take the process's own.
 */
#include "record_settings.h"

#include "conninfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

namespace record {

namespace {

// velanto-upgrade.conf as it is written: no list splitting at commas, values verbatim but
// for one pair of surrounding double quotes (with \" and \\ inside), "#" and ";" comment
// lines. QSettings' own INI format would turn "Bench 3, left" into a list.
bool read_conf(QIODevice& device, QSettings::SettingsMap& map) {
    // Stays empty until the first section header; keys before it are stored without a prefix and
    // so fall outside the [record] group.
    QString group;
    while (!device.atEnd()) {
        const QString line = QString::fromUtf8(device.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) {
            continue;
        }
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Only the first equals sign splits the line, so shared=service=NAME gives the key shared
        // and the value service=NAME. A line without one, or with nothing before it, is skipped.
        const int equals = line.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // The size check keeps a lone double quote from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            QString unquoted;
            for (int i = 1; i < value.size() - 1; ++i) {
                // A backslash gives way to the character after it, so "a\"b" becomes a"b. One
                // directly before the closing quote has nothing left to escape and is kept: "a\"
                // becomes a\.
                if (value[i] == '\\' && i + 1 < value.size() - 1) {
                    ++i;
                }
                unquoted += value[i];
            }
            value = unquoted;
        }
        // Within one file a repeated key takes its last value, whereas between files the first one
        // wins.
        map.insert(group.isEmpty() ? key : group + "/" + key, value);
    }
    return true;
}

// Always fails, so QSettings cannot rewrite a user's file through this format.
bool write_conf(QIODevice&, const QSettings::SettingsMap&) {
    return false;
}

QSettings::Format conf_format() {
    // Static, so that the format is registered once per process however many files are read;
    // QSettings has only a limited number of custom formats.
    static const QSettings::Format format =
        QSettings::registerFormat("conf", read_conf, write_conf);
    return format;
}

QString home_of(const QProcessEnvironment& environment) {
    const QString home = environment.value("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

// An XDG base directory: the variable when it holds an absolute path, else the default.
QString xdg_home(const QProcessEnvironment& environment, const char* variable,
                 const char* fallback) {
    const QString value = environment.value(QString::fromLatin1(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return value;
    }
    return home_of(environment) + "/" + QString::fromLatin1(fallback);
}

} // namespace

QStringList settings_files(const QProcessEnvironment& environment) {
    const QString name = "/velanto/velanto-upgrade.conf";
    QStringList files{xdg_home(environment, "XDG_CONFIG_HOME", ".config") + name};
    // Empty parts are dropped here and relative ones below: "/a::b" leaves only the file under /a.
    QStringList system_dirs = environment.value("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts);
    if (system_dirs.isEmpty()) {
        system_dirs << "/etc/xdg";
    }
    for (const QString& dir : system_dirs) {
        if (QDir::isAbsolutePath(dir)) {
            files << dir + name;
        }
    }
    return files;
}

Settings read_settings(const QStringList& files, const QProcessEnvironment& environment) {
    QVariantMap values;
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) {
            continue;
        }
        QSettings conf(file, conf_format());
        conf.beginGroup("record");
        for (const QString& key : conf.childKeys()) {
            // Presence decides, not content: an empty bench= in the user's file hides the system's
            // value, and the bench then falls back to the host name.
            if (!values.contains(key)) {
                values.insert(key, conf.value(key));
            }
        }
    }
    // A variable that is set but empty also wins over the files, so an empty VELANTO_RECORD_SHARED
    // switches the shared record off for that run.
    if (environment.contains("VELANTO_BENCH")) {
        values.insert("bench", environment.value("VELANTO_BENCH"));
    }
    if (environment.contains("VELANTO_RECORD_SHARED")) {
        values.insert("shared", environment.value("VELANTO_RECORD_SHARED"));
    }

    Settings settings;
    settings.bench = values.value("bench").toString().trimmed();
    if (settings.bench.isEmpty()) {
        settings.bench = QSysInfo::machineHostName();
    }
    settings.shared = values.value("shared").toString().trimmed();

    // Keeps the first problem found; later ones do not replace its message.
    auto invalid = [&settings](const QString& message) {
        if (settings.ok()) {
            settings.problem = Settings::Problem::invalid_value;
            settings.message = message;
        }
    };
    const QString user = values.value("user", "login").toString().trimmed().toLower();
    if (user == "none") {
        settings.user = UserMode::none;
    } else if (user != "login") {
        invalid(QString("The setting [record] user= takes login or none, not \"%1\".").arg(user));
    }
    // The fallback stands in for a missing key without complaint. A key that is there but empty,
    // such as required=, is reported as invalid and then also gets the fallback.
    const auto yes_or_no = [&](const QString& key, bool fallback) {
        const QString value =
            values.value(key, fallback ? "true" : "false").toString().trimmed().toLower();
        if (value == "true" || value == "yes" || value == "1") {
            return true;
        }
        if (value == "false" || value == "no" || value == "0") {
            return false;
        }
        invalid(
            QString("The setting [record] %1= takes true or false, not \"%2\".").arg(key, value));
        return fallback;
    };
    settings.required = yes_or_no("required", false);
    settings.keep = yes_or_no("keep", true);
    if (settings.required && !settings.keep) {
        invalid("The settings [record] keep=false and required=true contradict each other: "
                "remove one of them.");
    }
    if (settings.has_shared()) {
        // A password is set as the problem directly, not through invalid(), so it replaces an
        // earlier complaint such as a wrong user= value.
        const ConnInfo info = parse_conninfo(settings.shared);
        if (info.has_password()) {
            // Before anything else: nothing may go on with a password in a plain setting.
            settings.problem = Settings::Problem::password_in_shared;
            settings.message =
                "The shared record's setting ([record] shared= or VELANTO_RECORD_SHARED) holds "
                "a password, which is refused there. Remove it and put the password into "
                "~/.pgpass (readable by you alone: chmod 0600 ~/.pgpass), or name a service "
                "(shared=service=NAME) whose entry in ~/.pg_service.conf holds it.";
        } else if (!info.valid()) {
            invalid(QString("The shared record's setting does not read as a connection string: "
                            "%1.")
                        .arg(info.error));
        }
    }
    return settings;
}

Settings load_settings() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return read_settings(settings_files(environment), environment);
}

QString record_file_path(const QProcessEnvironment& environment) {
    return xdg_home(environment, "XDG_DATA_HOME", ".local/share") +
           "/velanto-upgrade/service-record.sqlite";
}

QString record_file_path() {
    return record_file_path(QProcessEnvironment::systemEnvironment());
}

QString shown_path(const QString& path) {
    const QString home = QDir::homePath();
    // The slash after the home folder keeps a sibling from matching: with /home/ann as home,
    // /home/ann/x.sqlite shows as ~/x.sqlite, but /home/anna/x.sqlite as x.sqlite. A home of "/"
    // is left out, as it would say nothing about whose folder it is.
    if (!home.isEmpty() && home != "/" && path.startsWith(home + "/")) {
        return "~" + path.mid(home.size());
    }
    return QDir::isAbsolutePath(path) ? QFileInfo(path).fileName() : path;
}

} // namespace record
