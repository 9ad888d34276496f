// velanto-background OUT.jpg [FONT_FILE...]: draws the main window's background picture.
// Runs on the offscreen platform at build time; the fonts given are used for the lettering.

#include "panel_painter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QTextStream err(stderr);
    if (arguments.isEmpty()) {
        err << "usage: velanto-background OUT.jpg [FONT_FILE...]\n";
        return 2;
    }
    QString family;
    for (const QString& font_file : arguments.mid(1)) {
        const int id = QFontDatabase::addApplicationFont(font_file);
        if (id < 0) {
            err << "velanto-background: cannot load font " << font_file << "\n";
            return 1;
        }
        if (family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    const QImage picture = Background::paint_panel(family);
    if (!picture.save(arguments[0], "JPG", 92)) {
        err << "velanto-background: cannot write " << arguments[0] << "\n";
        return 1;
    }
    return 0;
}
