#include "wiring.h"

#include <QDebug>

void add_connections(QApplication*) {}

int GUI_cleanup(int exit_code) {
    qInfo() << "app.exec() returns: " << exit_code;
    return exit_code;
}
