// velanto-bench-empty-window WIDTH HEIGHT: an empty Qt Widgets window of that size, the
// start-up and memory baseline of the program's main window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QWidget window;
    window.setWindowTitle("Empty window");
    window.setFixedSize(arguments.value(1, "665").toInt(), arguments.value(2, "517").toInt());
    window.show();
    return app.exec();
}
