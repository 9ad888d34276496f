// velanto-background OUT.jpg|OUT.png [--factor N] [FONT_FILE...]: draws the main window's
// background picture, N times the design size (1 unless given). Runs on the offscreen
// platform at build time; the fonts given are used for the lettering. A JPEG is written at
// quality 92; a PNG, lossless, has none of JPEG's ringing around the lettering's edges.

#include "panel_painter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QTextStream err(stderr);
    const char* const usage =
        "usage: velanto-background OUT.jpg|OUT.png [--factor N] [FONT_FILE...]\n";
    if (arguments.isEmpty()) {
        err << usage;
        return 2;
    }
    const QString out = arguments.takeFirst();
    int factor = 1;
    if (!arguments.isEmpty() && arguments.first() == "--factor") {
        bool ok = false;
        factor = arguments.value(1).toInt(&ok);
        if (!ok || factor < 1 || factor > 4) {
            err << usage;
            return 2;
        }
        arguments = arguments.mid(2);
    }
    QString family;
    for (const QString& font_file : arguments) {
        const int id = QFontDatabase::addApplicationFont(font_file);
        if (id < 0) {
            err << "velanto-background: cannot load font " << font_file << "\n";
            return 1;
        }
        if (family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    const QImage picture = Background::paint_panel(family, factor);
    const bool png = out.endsWith(".png", Qt::CaseInsensitive);
    if (!picture.save(out, png ? "PNG" : "JPG", png ? -1 : 92)) {
        err << "velanto-background: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
