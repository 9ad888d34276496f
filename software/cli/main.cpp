#include "cli_main.h"
#include "history_command.h"

#include <QCoreApplication>
#include <clocale>

int main(int argc, char** argv) {
    // A history listing, the command run most often by scripts, goes without the application
    // object: its set-up of every locale category and its event dispatcher cost a listing a
    // tenth of its time. The character set is the one thing of the locale a listing uses.
    std::setlocale(LC_CTYPE, "");
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]); // as QCoreApplication::arguments()
    }
    if (const std::optional<int> status = cli::list_history(arguments)) {
        return *status;
    }
    QCoreApplication app(argc, argv);
    return cli::run_program(app.arguments().mid(1));
}
