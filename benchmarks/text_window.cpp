// velanto-bench-text-window WIDTH HEIGHT: the least Qt Widgets window that shows one line of
// text, of that size; the start-up floor of the program's main window. The benchmark runs it
// as the program runs itself: the same platform plugin and environment, without OpenGL.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QLabel window("Velanto Firmware Upgrade Tool");
    window.setWindowTitle("Text window");
    window.setFixedSize(arguments.value(1, "665").toInt(), arguments.value(2, "517").toInt());
    window.show();
    return app.exec();
}
