#include "history_command.h"

#include "exit_status.h"
#include "formats.h"
#include "forwarder.h"
#include "history_reader.h"
#include "record_settings.h"
#include "store.h"
#include "ui_language.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace cli {

namespace {

// A listing prints no text of ours: the user's language is found and loaded only on the way to
// a message, not on every history.
void speak_the_users_language() {
    static bool spoken = false;
    if (!spoken) {
        spoken = true;
        support::install_translations(support::desktop_ui_language());
    }
}

QString tr(const char* text) {
    speak_the_users_language();
    // lupdate files the free tr() of namespace cli under "cli".
    return QCoreApplication::translate("cli", text);
}

// All of it in one write where the stream takes it so, not in the stream buffer's pieces.
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fflush(stream);
    const int fd = ::fileno(stream);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        written += n;
    }
}

int refuse(const QString& message, int status) {
    print(stderr, "velanto-upgrade-cli: " + message + "\n");
    return status;
}

// A date (local midnight) or a date and time, as ISO 8601; null when it is neither.
QDateTime moment_of(const QString& text) {
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) {
            moment = day.startOfDay();
        }
    }
    return moment.isValid() ? moment.toUTC() : QDateTime();
}

// Forwards every pending attempt, a deadline at a time, while the server takes them.
int sync(const QString& path, const record::Settings& settings) {
    if (!settings.has_shared()) {
        return refuse(tr("no shared record is set ([record] shared= in velanto-upgrade.conf)"),
                      usage);
    }
    record::Forwarder forwarder(path, settings);
    for (;;) {
        const record::ForwardResult result = forwarder.forward_pending(QDeadlineTimer(30000));
        switch (result.kind) {
        case record::ForwardResult::Kind::done:
            print(stdout, tr("%1 forwarded, %2 set aside, %3 waiting\n")
                              .arg(result.forwarded)
                              .arg(result.set_aside)
                              .arg(result.pending));
            return done;
        case record::ForwardResult::Kind::deadline:
            continue; // it moves: more of the same
        case record::ForwardResult::Kind::unreachable:
        case record::ForwardResult::Kind::refused:
            return refuse(tr("the shared record cannot be reached: %1; %2 attempts wait")
                              .arg(result.error)
                              .arg(result.pending),
                          transfer_failed);
        case record::ForwardResult::Kind::not_set_up:
            return refuse(result.error, usage);
        case record::ForwardResult::Kind::local_failed:
            return refuse(tr("the local record cannot be read: %1").arg(result.error),
                          transfer_failed);
        }
    }
}

} // namespace

bool names_history(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (!argument.startsWith('-')) {
            return argument == "history";
        }
    }
    return false;
}

namespace {

// The history command; with `listing_only`, the listing and nothing else: nothing (not even a
// message) when the command asks for more or the reader cannot give it, so that the whole
// command can run instead.
std::optional<int> history(const QStringList& arguments, bool listing_only) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption serial("serial", "", "S");
    const QCommandLineOption since("since", "", "DATE");
    const QCommandLineOption until("until", "", "DATE");
    const QCommandLineOption limit("limit", "", "N");
    const QCommandLineOption json("json");
    const QCommandLineOption csv("csv");
    const QCommandLineOption verbose("verbose");
    const QList<QCommandLineOption> options{serial, since, until, limit, json, csv, verbose};
    parser.addOptions(options);
    // The message is made only when it is told.
    const auto wrong = [listing_only](const auto& message) -> std::optional<int> {
        if (listing_only) {
            return std::nullopt;
        }
        speak_the_users_language();
        return refuse(message() + "\n" +
                          QCoreApplication::translate("cli::CommandLine",
                                                      "Try 'velanto-upgrade-cli --help'."),
                      usage);
    };
    const QStringList command_line = QStringList{"velanto-upgrade-cli"} + arguments;
    if (!parser.parse(command_line)) {
        return wrong([&] {
            // The parser words its complaint as it parses: once more, in the user's language.
            QCommandLineParser again;
            again.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
            again.addOptions(options);
            again.parse(command_line);
            return again.errorText();
        });
    }
    QStringList words = parser.positionalArguments();
    words.removeFirst(); // "history"
    const QString action = words.value(0);
    if (parser.isSet(json) && parser.isSet(csv)) {
        return wrong([] { return tr("--json or --csv, not both"); });
    }
    if (!(action.isEmpty() || (action == "show" && words.size() == 2) ||
          ((action == "sync" || action == "status") && words.size() == 1))) {
        return wrong([&] {
            return tr("history takes show ID, sync, status or nothing, not: %1")
                .arg(words.join(' '));
        });
    }
    if (listing_only && !action.isEmpty()) {
        return std::nullopt;
    }

    // One copy of the environment for the settings and the record's place.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const record::Settings settings =
        record::read_settings(record::settings_files(environment), environment);
    if (!settings.ok()) {
        if (listing_only) {
            return std::nullopt;
        }
        return refuse(settings.message, usage);
    }
    const QString path = record::record_file_path(environment);
    if (action == "sync") {
        return sync(path, settings);
    }
    const record::Format format = parser.isSet(json)  ? record::Format::json
                                  : parser.isSet(csv) ? record::Format::csv
                                                      : record::Format::text;
    record::HistoryFilter filter;
    if (action.isEmpty()) {
        filter.serial = parser.value(serial);
        for (const auto& [option, bound] :
             {std::pair{&since, &filter.since}, std::pair{&until, &filter.until}}) {
            if (parser.isSet(*option)) {
                *bound = moment_of(parser.value(*option));
                if (!bound->isValid()) {
                    return wrong([&, option = option] {
                        return tr("--%1 needs a date such as 2027-01-04, not: %2")
                            .arg(option->names().front(), parser.value(*option));
                    });
                }
            }
        }
        if (parser.isSet(limit)) {
            bool number = false;
            filter.limit = parser.value(limit).toInt(&number);
            if (!number || filter.limit < 1) {
                return wrong([&] {
                    return tr("--limit needs a number above 0, not: %1").arg(parser.value(limit));
                });
            }
        }
        // A record of this version is read directly, and nothing is written; for anything
        // else the store opens it as it opens for every command.
        record::HistoryReader reader;
        if (reader.open(path)) {
            const auto part =
                format == record::Format::text ? record::RowPart::plain_line : record::RowPart::all;
            if (const auto entries = reader.history(filter, part)) {
                print(stdout, record::write_entries(*entries, format));
                return done;
            }
        }
    }
    if (listing_only) {
        return std::nullopt;
    }
    record::Store store;
    const record::OpenStatus opened = store.open(path);
    if (!opened.readable()) {
        return refuse(tr("the service record cannot be read: %1").arg(opened.message),
                      transfer_failed);
    }
    if (action == "status") {
        print(stdout, tr("%1 attempts wait to be forwarded to the shared record%2\n")
                          .arg(store.pending_count())
                          .arg(settings.has_shared() ? QString() : tr(" (none is set)")));
        return done;
    }
    if (action == "show") {
        const std::optional<record::Entry> entry = store.show(words.at(1));
        if (!entry) {
            return refuse(tr("no attempt %1 in the service record").arg(words.at(1)), no_unit);
        }
        print(stdout, record::write_entries({*entry}, format));
        if (format == record::Format::text) {
            for (const QString& line : store.log_lines(entry->attempt.attempt_id)) {
                print(stdout, "  " + record::shown_log_line(line) + "\n");
            }
        }
        return done;
    }

    print(stdout, record::write_entries(store.history(filter), format));
    return done;
}

} // namespace

int run_history(const QStringList& arguments) {
    return *history(arguments, false);
}

std::optional<int> list_history(const QStringList& arguments) {
    if (!names_history(arguments)) {
        return std::nullopt;
    }
    return history(arguments, true);
}

} // namespace cli
