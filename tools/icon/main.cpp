// velanto-icon OUT.png SIZE: draws the program's icon at SIZE x SIZE pixels.
// Runs on the offscreen platform at build time.

#include "icon_painter.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QTextStream err(stderr);
    bool ok = false;
    const int size = arguments.value(1).toInt(&ok);
    if (arguments.size() != 2 || !ok || size < 16 || size > 1024) {
        err << "usage: velanto-icon OUT.png SIZE   (SIZE from 16 to 1024)\n";
        return 2;
    }
    if (!Icon::paint_icon(size).save(arguments[0], "PNG")) {
        err << "velanto-icon: cannot write " << arguments[0] << "\n";
        return 1;
    }
    return 0;
}
