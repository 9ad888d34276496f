#include "cli_main.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return cli::run_program(app.arguments().mid(1));
}
