// A process that records, for the tests of many processes on one record:
//   record_writer write PATH COUNT TAG   begins, logs and finishes COUNT attempts at units
//                                        TAG-0 ... TAG-(COUNT-1); exits 1 at the first failure
//   record_writer hold PATH SERIAL       begins one attempt, prints its id and "begun", and
//                                        waits for its standard input to close (or its end)
#include "record_samples.h"
#include "store.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 4) {
        err << "usage: record_writer write PATH COUNT TAG | hold PATH SERIAL\n";
        return 2;
    }
    record::Store store;
    const record::OpenStatus opened = store.open(args[2]);
    if (!opened.writable()) {
        err << "open: " << opened.message << "\n";
        return 1;
    }
    const record::Context context = record_samples::bench_context("Bench " + args.value(4));
    if (args[1] == "write" && args.size() == 5) {
        const int count = args[3].toInt();
        for (int i = 0; i < count; ++i) {
            const QString serial = QString("%1-%2").arg(args[4]).arg(i);
            upgrade::Attempt attempt =
                record_samples::verified_attempt(serial, QDateTime::currentDateTimeUtc());
            upgrade::Attempt under_way = attempt;
            under_way.outcome = upgrade::Outcome::none;
            if (!store.begin(under_way, context) ||
                !store.add_log_lines(attempt.attempt_id, {"listing", "writing " + serial}) ||
                !store.finish(attempt)) {
                err << "attempt " << i << ": " << store.last_error() << "\n";
                return 1;
            }
        }
        return 0;
    }
    if (args[1] == "hold") {
        const upgrade::Attempt attempt =
            record_samples::running_attempt(args[3], QDateTime::currentDateTimeUtc());
        if (!store.begin(attempt, context)) {
            err << "begin: " << store.last_error() << "\n";
            return 1;
        }
        std::printf("%s\nbegun\n", qPrintable(attempt.attempt_id));
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    err << "unknown command " << args[1] << "\n";
    return 2;
}
