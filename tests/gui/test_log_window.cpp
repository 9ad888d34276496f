/*
 * Checks the log window from the message handler to the saved file. Messages logged through Qt
 * reach one shared LogWindow, whose dialog shows them and also writes them to the error stream,
 * which the tests capture. Before each case the dialog is emptied and hidden and the handler
 * installed; afterwards the former handler comes back. Cases that end in an abort run in a child
 * process, started from this same program with a case name. Saving is tested with a fixed answer
 * in place of the file prompt, and modal boxes are read and closed by a timer.
 */
#include "child_process.h"
#include "log_window.h"
#include "stderr_capture.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

namespace {

// The dialog with its file prompt replaced by a fixed answer, and the real prompt reachable.
class PromptedDialog : public LogWindowDialog {
public:
    QString answer;
    // Counts the prompts, so that a test can tell a cancelled save from one that never asked.
    int asked = 0;

    void save_now() { save(); }
    // The qualified name goes past the override below and opens the actual prompt.
    QString real_prompt() { return LogWindowDialog::askSaveFileName(); }

protected:
    QString askSaveFileName() override {
        ++asked;
        return answer;
    }
};

// Runs check on the first modal dialog that opens, then closes it.
void on_next_modal(std::function<void(QWidget*)> check) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the check runs, so that the check happens once even if it processes
            // events itself.
            poll->stop();
            poll->deleteLater();
            check(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                // Ends the dialog's event loop, without which the blocked caller would never
                // return.
                dialog->reject();
            }
        }
    });
    poll->start(10);
}

// An empty browser gives an empty string: the split still yields one part, so last() is valid.
QString last_paragraph(QTextBrowser* browser) {
    return browser->toPlainText().split('\n').last();
}

// Logs count warnings from a thread of its own.
class LoggingThread : public QThread {
public:
    // To be set before start(), as the thread reads it while running.
    int count = 0;

protected:
    void run() override {
        for (int i = 0; i < count; ++i) {
            qWarning() << "worker" << i;
        }
    }
};

// Cases that abort the process, run as a child. The dialog's text is written to standard
// output each time it changes, so that what the dialog got is known after the abort.
int run_child(const QByteArray& name) {
    logWindow = new LogWindow(nullptr);
    QTextBrowser* browser = logWindow->dialog->browser;
    QObject::connect(browser, &QTextBrowser::textChanged, [browser] {
        std::printf("dialog: %s\n", qPrintable(browser->toPlainText()));
        // An abort does not flush the standard streams, so text still in the buffer would be lost.
        std::fflush(stdout);
    });
    // Installed once the dialog exists and its changes are being printed, so the first message is
    // already seen in the output.
    qInstallMessageHandler(logWindowMessageHandler);
    if (name == "fatal_on_gui_thread") {
        qInfo() << "before";
        qFatal("the end %d", 42);
    } else if (name == "fatal_on_worker_thread") {
        QThread* worker = QThread::create([] { qFatal("worker end"); });
        worker->start();
        // The GUI thread is blocked here when the worker aborts the process, so it cannot handle a
        // queued message.
        worker->wait();
    } else {
        // An unknown name ends the child normally, and so does a qFatal that returns. The parent
        // expects a crash and fails in both cases.
        return 3;
    }
    return 0;
}

} // namespace

class TestLogWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialog_layout();
    void lines_for_each_type_data();
    void lines_for_each_type();
    void context_names_and_unknown_types();
    void markup_is_shown_as_written();
    void log_window_slot_forwards_to_the_dialog();
    void messages_from_another_thread_arrive_in_order();
    void messages_are_dropped_without_a_log_window();
    void fatal_messages_abort_after_writing_data();
    void fatal_messages_abort_after_writing();
    void toggle_places_the_dialog_beside_the_main_window();
    void placement_keeps_the_dialog_on_the_screen_data();
    void placement_keeps_the_dialog_on_the_screen();
    void closing_the_main_window_is_not_held_up_by_the_dialog();
    void toggle_without_main_window_shows_it_where_it_was();
    void a_dialog_larger_than_the_screen_is_cut_down_to_it();
    void hide_close_escape_and_clear();
    void save_writes_the_plain_text();
    void save_cancelled_writes_nothing();
    void save_to_an_unwritable_place_shows_the_error();
    void save_to_a_full_disk_shows_the_error();
    void proposed_file_name_says_what_and_when_data();
    void proposed_file_name_says_what_and_when();
    void save_prompt_asks_for_a_text_file_in_home();

private:
    // Looks the dialog up through the global pointer each time, so it must not be called while
    // logWindow is null.
    LogWindowDialog* dialog() { return logWindow->dialog; }
    // The handler that was in place before the case, kept so that cleanup can put it back.
    QtMessageHandler previous = nullptr;
};

void TestLogWindow::initTestCase() {
    // Nothing may have made a log window yet. The one made here serves all the cases, so a case
    // that changes its size or swaps the pointer has to undo that.
    QVERIFY(logWindow.isNull());
    logWindow = new LogWindow(nullptr);
}

void TestLogWindow::init() {
    dialog()->browser->clear();
    // toggle_visibility goes by the present state, so each case has to start from a hidden dialog
    // for its first toggle to show it.
    dialog()->hide();
    previous = qInstallMessageHandler(logWindowMessageHandler);
}

void TestLogWindow::cleanup() {
    // Also runs after a failed case, so messages logged between cases do not land in the dialog.
    qInstallMessageHandler(previous);
}

void TestLogWindow::dialog_layout() {
    LogWindowDialog* d = dialog();
    QCOMPARE(d->parent(), nullptr);
    QCOMPARE(d->size(), QSize(600, 400));
    QVERIFY(d->windowTitle().isEmpty());
    QVERIFY(d->browser->isReadOnly());
    // The log reads as typed: fixed pitch, no ligatures.
    QVERIFY(QFontInfo(d->browser->font()).fixedPitch());
    // The strategy is a set of flags, so one bit is tested and others may be set besides.
    QVERIFY(d->browser->font().styleStrategy() & QFont::PreferNoShaping);
    QCOMPARE(d->clearButton->text(), QString("Clear"));
    QCOMPARE(d->saveButton->text(), QString("Save output"));
    QCOMPARE(d->hideButton->text(), QString("Hide log"));

    auto* column = qobject_cast<QVBoxLayout*>(d->layout());
    QVERIFY(column);
    QCOMPARE(column->itemAt(0)->widget(), d->browser);
    auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(1)->layout());
    QVERIFY(row);
    QCOMPARE(row->contentsMargins(), QMargins(0, 0, 0, 0));
    QVERIFY(row->itemAt(0)->spacerItem());
    // The stretch is on the spacer, which takes up the spare width and keeps the three buttons at
    // the right end.
    QCOMPARE(row->stretch(0), 10);
    QCOMPARE(row->itemAt(1)->widget(), d->clearButton);
    QCOMPARE(row->itemAt(2)->widget(), d->saveButton);
    QCOMPARE(row->itemAt(3)->widget(), d->hideButton);
}

void TestLogWindow::lines_for_each_type_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("dialog_line");
    QTest::addColumn<QByteArray>("error_line");

    // Information is the one type shown without a prefix in the dialog, though the error stream
    // names it. The file and function are null and the line is 0 because the messages are logged
    // without a recorded context.
    QTest::newRow("info") << int(QtInfoMsg) << "Install clicked"
                          << QByteArray("Info: Install clicked ((null):0, (null))\n");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug: Install clicked"
                           << QByteArray("Debug: Install clicked ((null):0, (null))\n");
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning: Install clicked"
                             << QByteArray("Warning: Install clicked ((null):0, (null))\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << "CRITICAL: Install clicked"
                              << QByteArray("Critical: Install clicked ((null):0, (null))\n");
}

void TestLogWindow::lines_for_each_type() {
    QFETCH(int, type);
    QFETCH(QString, dialog_line);
    QFETCH(QByteArray, error_line);
    // Logged before the capture starts: it must show up in the dialog, where the new line is added
    // below it, but not in the captured text.
    qInfo() << "earlier";

    StderrCapture error_stream;
    switch (QtMsgType(type)) {
    case QtInfoMsg:
        qInfo() << "Install clicked";
        break;
    case QtDebugMsg:
        qDebug() << "Install clicked";
        break;
    case QtWarningMsg:
        qWarning() << "Install clicked";
        break;
    case QtCriticalMsg:
        qCritical() << "Install clicked";
        break;
    default:
        QFAIL("no such case");
    }
    // Written at once on the GUI thread, without the event loop.
    const QByteArray written = error_stream.text();
    // Restored before the comparisons, so that nothing written to the error stream later is
    // swallowed.
    error_stream.restore();
    QCOMPARE(written, error_line);
    QCOMPARE(dialog()->browser->toPlainText(), "earlier\n" + dialog_line);
}

void TestLogWindow::context_names_and_unknown_types() {
    StderrCapture error_stream;
    const QMessageLogContext context("main.cpp", 12, "void f()", "default");
    dialog()->outputMessage(QtWarningMsg, context, "named");
    // A type outside Qt's own is dropped altogether: neither the dialog nor the error stream gets
    // a line for it.
    dialog()->outputMessage(QtMsgType(17), context, "unknown");
    const QMessageLogContext partial(nullptr, 7, "g()", "default");
    // Each missing part of the context is replaced by itself, so the line and function stay
    // although the file is null. The empty message still adds a paragraph to the dialog, which is
    // the newline at the end of the expected text.
    dialog()->outputMessage(QtInfoMsg, partial, "");
    const QByteArray written = error_stream.text();
    error_stream.restore();
    QCOMPARE(written, QByteArray("Warning: named (main.cpp:12, void f())\n"
                                 "Info:  ((null):7, g())\n"));
    QCOMPARE(dialog()->browser->toPlainText(), QString("Warning: named\n"));
}

void TestLogWindow::markup_is_shown_as_written() {
    StderrCapture error_stream;
    qInfo().noquote() << "<span style=\"color:#000000\">Connected</span>";
    // A line break inside a message is kept, and only the first of its lines carries the prefix.
    qWarning() << "two\nlines";
    error_stream.restore();
    QCOMPARE(dialog()->browser->toPlainText(),
             QString("<span style=\"color:#000000\">Connected</span>\nWarning: two\nlines"));
}

void TestLogWindow::log_window_slot_forwards_to_the_dialog() {
    StderrCapture error_stream;
    // Called directly, without the installed handler, to check the slot by itself.
    logWindow->outputMessage(QtCriticalMsg, QMessageLogContext(), "by slot");
    const QByteArray written = error_stream.text();
    error_stream.restore();
    QCOMPARE(last_paragraph(dialog()->browser), QString("CRITICAL: by slot"));
    QCOMPARE(written, QByteArray("Critical: by slot ((null):0, (null))\n"));
}

void TestLogWindow::messages_from_another_thread_arrive_in_order() {
    StderrCapture error_stream;
    LoggingThread worker;
    worker.count = 20;
    worker.start();
    // Waiting for the thread does not run the event loop, so all twenty messages are still queued
    // when it returns.
    QVERIFY(worker.wait(5000));
    // Queued for the GUI thread: nothing is written until it processes its events.
    QCOMPARE(dialog()->browser->toPlainText(), QString());
    QCOMPARE(error_stream.text(), QByteArray());

    // A message from the GUI thread does not queue behind the others. It is written at once and so
    // stands before the worker's lines, although they were logged earlier.
    qInfo() << "gui";
    QCOMPARE(dialog()->browser->toPlainText(), QString("gui"));
    QCoreApplication::processEvents();
    const QByteArray written = error_stream.text();
    error_stream.restore();

    QStringList expected_dialog("gui");
    QByteArray expected_errors("Info: gui ((null):0, (null))\n");
    for (int i = 0; i < worker.count; ++i) {
        expected_dialog << QString("Warning: worker %1").arg(i);
        expected_errors +=
            QByteArray("Warning: worker ") + QByteArray::number(i) + " ((null):0, (null))\n";
    }
    QCOMPARE(dialog()->browser->toPlainText(), expected_dialog.join('\n'));
    QCOMPARE(written, expected_errors);
}

void TestLogWindow::messages_are_dropped_without_a_log_window() {
    // A second window is deleted instead of the shared one, which the later cases still need.
    auto* second = new LogWindow(nullptr);
    QPointer<LogWindow> kept = logWindow;
    logWindow = second;
    delete second; // the guarded pointer reads as null from now on
    QVERIFY(logWindow.isNull());

    StderrCapture error_stream;
    qWarning() << "into nothing";
    const QByteArray written = error_stream.text();
    error_stream.restore();
    // Put back before the comparisons: dialog() goes through this pointer, and a failed comparison
    // would leave the function at once.
    logWindow = kept;
    QCOMPARE(written, QByteArray());
    QCOMPARE(dialog()->browser->toPlainText(), QString());
}

void TestLogWindow::fatal_messages_abort_after_writing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<QByteArray>("error_line");
    // The child prints the whole text at each change, so its output ends with both lines, the
    // earlier message and the fatal one.
    QTest::newRow("GUI thread") << "fatal_on_gui_thread"
                                << QByteArray("dialog: before\nFATAL: the end 42\n")
                                << QByteArray("Fatal: the end 42 ((null):0, (null))\n");
    // Qt aborts before the GUI thread could show it; the error stream still gets it.
    QTest::newRow("worker thread") << "fatal_on_worker_thread" << QByteArray()
                                   << QByteArray("Fatal: worker end ((null):0, (null))\n");
}

void TestLogWindow::fatal_messages_abort_after_writing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, dialog);
    QFETCH(QByteArray, error_line);
    const ChildResult child = run_child_case(name);
    QVERIFY(child.started);
    // qFatal ends in abort(), which QProcess reports as a crash and not as an exit code.
    QCOMPARE(child.status, QProcess::CrashExit);
    // Only the end is compared, as the child may have written other things before it.
    QVERIFY2(child.err.endsWith(error_line), child.err.constData());
    // The row for the worker thread has no expected dialog text, so what the child printed is not
    // looked at.
    if (!dialog.isEmpty()) {
        QVERIFY2(child.out.endsWith(dialog), child.out.constData());
    }
}

void TestLogWindow::toggle_places_the_dialog_beside_the_main_window() {
    QMainWindow main;
    main.setGeometry(10, 50, 150, 200);
    main.show();
    logWindow->toggle_visibility(&main);
    QVERIFY(dialog()->isVisible());
    // Frame beside frame: the dialog's starts right of the main window's, at its top.
    QCOMPARE(dialog()->frameGeometry().topLeft(),
             QPoint(main.frameGeometry().right() + 1, main.frameGeometry().top()));
    // The size must come through the placing unchanged, as the screen has room for it.
    QCOMPARE(dialog()->size(), QSize(600, 400));
    QVERIFY(main.screen()->availableGeometry().contains(dialog()->geometry()));

    logWindow->toggle_visibility(&main);
    QVERIFY(dialog()->isHidden());
}

void TestLogWindow::placement_keeps_the_dialog_on_the_screen_data() {
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<int>("covered"); // pixels of the main window under the dialog
    // A QRect's right() is its last column, here 10 + 500 - 1 = 509, so the dialog begins at 510
    // and ends before 1110, well inside 1280.
    QTest::newRow("room on the right") << QRect(10, 40, 500, 300) << QRect(510, 40, 600, 400) << 0;
    // On the right it would run from 1200 to 1800, past the edge; on the left 700 - 600 = 100
    // fits.
    QTest::newRow("room on the left only")
        << QRect(700, 40, 500, 300) << QRect(100, 40, 600, 400) << 0;
    // 680 + 600 is exactly 1280: a dialog that ends with the screen's last column still counts as
    // fitting.
    QTest::newRow("right up to the edge")
        << QRect(80, 40, 600, 300) << QRect(680, 40, 600, 400) << 0;
    // The tool's main window centred on a 1280 by 1024 screen, 50 px low: no side has room;
    // above it the dialog covers 97 of its rows, beside it 400 rows of 292 columns.
    QTest::newRow("no room beside it")
        << QRect(307, 303, 665, 517) << QRect(307, 0, 600, 400) << 97 * 600;
    // Neither side has room for 600 columns, but above there is enough: 900 - 400 = 500, with
    // nothing covered.
    QTest::newRow("low on the screen")
        << QRect(307, 900, 665, 100) << QRect(307, 500, 600, 400) << 0;
}

void TestLogWindow::placement_keeps_the_dialog_on_the_screen() {
    QFETCH(QRect, main);
    QFETCH(QRect, placed);
    QFETCH(int, covered);
    const QRect screen(0, 0, 1280, 1024);
    // The placing is a plain calculation on rectangles, so the screen can be made up and the
    // result does not depend on the display in use.
    QCOMPARE(log_window_place(main, QSize(600, 400), screen), placed);
    QVERIFY(screen.contains(placed));
    const QRect under = placed.intersected(main);
    QCOMPARE(under.isEmpty() ? 0 : under.width() * under.height(), covered);
}

// The end-to-end tests close the real window with the log shown; here the attribute that
// lets them.
void TestLogWindow::closing_the_main_window_is_not_held_up_by_the_dialog() {
    // Qt quits when the last window with this attribute closes. Without it on the dialog, a log
    // left open does not keep the program running.
    QVERIFY(!dialog()->testAttribute(Qt::WA_QuitOnClose));
}

// As under a large scale factor, where the screen has fewer pixels than the dialog asks.
void TestLogWindow::a_dialog_larger_than_the_screen_is_cut_down_to_it() {
    QMainWindow main;
    main.setGeometry(10, 50, 150, 200);
    main.show();
    const QRect available = main.screen()->availableGeometry();
    const QSize before = dialog()->size();
    // Only the width is too large, so the test can tell that each dimension is limited by itself.
    dialog()->resize(available.width() + 300, available.height() / 2);
    logWindow->toggle_visibility(&main);
    QVERIFY(QTest::qWaitForWindowExposed(dialog()));
    // Its frame as wide as the screen, once the frame is known.
    QTRY_COMPARE(dialog()->frameGeometry().width(), available.width());
    QCOMPARE(dialog()->height(), available.height() / 2); // what fits stays
    logWindow->toggle_visibility(&main);
    // The dialog is shared, and other cases expect its usual 600 by 400.
    dialog()->resize(before);
}

void TestLogWindow::toggle_without_main_window_shows_it_where_it_was() {
    QMainWindow main;
    main.setGeometry(20, 30, 100, 100);
    main.show();
    logWindow->toggle_visibility(&main);
    const QRect placed = dialog()->geometry();
    QCOMPARE(dialog()->frameGeometry().left(), main.frameGeometry().right() + 1);
    logWindow->toggle_visibility(&main);

    // Without a main window there is nothing to place it by, so the dialog must come back exactly
    // where the earlier toggle had put it.
    logWindow->toggle_visibility(nullptr);
    QVERIFY(dialog()->isVisible());
    QCOMPARE(dialog()->geometry(), placed);
    logWindow->toggle_visibility(nullptr);
    QVERIFY(dialog()->isHidden());
}

void TestLogWindow::hide_close_escape_and_clear() {
    StderrCapture error_stream;
    qInfo() << "kept";
    error_stream.restore();
    logWindow->toggle_visibility(nullptr);

    // Escape hides it, as from any of its buttons; its text stays.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    QVERIFY(dialog()->isHidden());
    logWindow->toggle_visibility(nullptr);
    // The button has no use for Escape and passes it on to its dialog, so the focus may be on a
    // button when the key is pressed.
    QTest::keyClick(dialog()->saveButton, Qt::Key_Escape);
    QVERIFY(dialog()->isHidden());
    logWindow->toggle_visibility(nullptr);
    // In a QDialog, Return presses the default button if there is one, which here could clear or
    // hide the log.
    QTest::keyClick(dialog(), Qt::Key_Return); // no default button to press
    QVERIFY(dialog()->isVisible());

    QVERIFY(dialog()->close());
    QVERIFY(dialog()->isHidden());
    QCOMPARE(dialog()->browser->toPlainText(), QString("kept"));

    logWindow->toggle_visibility(nullptr);
    dialog()->hideButton->click();
    QVERIFY(dialog()->isHidden());
    QCOMPARE(dialog()->browser->toPlainText(), QString("kept"));

    dialog()->clearButton->click();
    QCOMPARE(dialog()->browser->toPlainText(), QString());
}

void TestLogWindow::save_writes_the_plain_text() {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x')); // longer than the log: must be cut
    }
    PromptedDialog d;
    // The path is used just as the prompt returns it.
    d.answer = path;
    StderrCapture error_stream;
    d.outputMessage(QtInfoMsg, QMessageLogContext(), "first");
    d.outputMessage(QtWarningMsg, QMessageLogContext(), "second");
    error_stream.restore();

    d.saveButton->click();
    QCOMPARE(d.asked, 1);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The text is what the dialog shows, prefixes included, without a newline at the end: 21
    // bytes, with none of the 500 old ones after them.
    QCOMPARE(saved.readAll(), QByteArray("first\nWarning: second"));
    QCOMPARE(d.browser->toPlainText(), QString("first\nWarning: second"));
}

void TestLogWindow::save_cancelled_writes_nothing() {
    PromptedDialog d;
    // An empty name is what the prompt gives when it is cancelled.
    d.answer = QString();
    bool box = false;
    // If an error box did open, its event loop would run this timer and the box would be noticed.
    // Otherwise the timer fires during the wait below, which is longer so that it is over before
    // box is checked and goes out of scope.
    QTimer::singleShot(200, [&box] { box = QApplication::activeModalWidget() != nullptr; });
    d.save_now();
    QTest::qWait(300);
    QCOMPARE(d.asked, 1);
    QVERIFY(!box);
}

void TestLogWindow::save_to_an_unwritable_place_shows_the_error() {
    // Tests may run as root, whom permissions do not stop: a parent that is a file does.
    QTemporaryDir dir;
    const QString blocker = dir.filePath("plain_file");
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + "/log.txt";
    PromptedDialog d;
    d.answer = path;
    StderrCapture error_stream;
    d.outputMessage(QtInfoMsg, QMessageLogContext(), "lost");
    error_stream.restore();

    QString title;
    QString text;
    QWidget* parent = nullptr;
    bool has_only_ok = false;
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed check leaves only this lambda, not the test. The strings then stay empty and
        // the comparisons after the save fail.
        QVERIFY(box);
        // Copied out, since the box is closed by the time save_now returns.
        title = box->windowTitle();
        text = box->text();
        parent = box->parentWidget();
        has_only_ok = box->buttons().size() == 1 && box->button(QMessageBox::Ok);
    });
    d.save_now();
    QCOMPARE(title, QString("Error"));
    QCOMPARE(text, "<nobr>File '" + path +
                       "'<br/>cannot be opened for writing.<br/><br/>The log output could "
                       "<b>not</b> be saved!</nobr>");
    // The box belongs to the dialog that was saving, so it opens over the log and not over some
    // other window.
    QCOMPARE(parent, &d);
    QVERIFY(has_only_ok);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(d.browser->toPlainText(), QString("lost"));
}

// A disk that is full when the text reaches it (/dev/full refuses every write with ENOSPC):
// the failure is told, not an empty file left in silence.
void TestLogWindow::save_to_a_full_disk_shows_the_error() {
    if (!QFileInfo("/dev/full").isWritable()) {
        QSKIP("no /dev/full");
    }
    PromptedDialog d;
    // Opening this file succeeds, unlike in the case before. The error appears only when the text
    // is written out, so it has to be looked for after the opening too.
    d.answer = "/dev/full";
    StderrCapture error_stream;
    d.outputMessage(QtInfoMsg, QMessageLogContext(), "lost");
    error_stream.restore();

    QString text;
    on_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        text = box->text();
    });
    d.save_now();
    QCOMPARE(text, QString("<nobr>File '/dev/full'<br/>could not be written: No space left on "
                           "device<br/><br/>The log output could <b>not</b> be saved!</nobr>"));
}

void TestLogWindow::proposed_file_name_says_what_and_when_data() {
    QTest::addColumn<bool>("documents"); // the user has a documents folder
    QTest::newRow("documents folder") << true;
    QTest::newRow("home only") << false;
}

void TestLogWindow::proposed_file_name_says_what_and_when() {
    QFETCH(bool, documents);
    QTemporaryDir home;
    const QByteArray saved_home = qgetenv("HOME");
    // An empty home of its own, so that whether a documents folder exists is decided by the row
    // and not by the user's files.
    qputenv("HOME", home.path().toLocal8Bit());
    // In test mode Qt gives other standard folders, which would not follow the HOME set above.
    QStandardPaths::setTestModeEnabled(false);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents) {
        QVERIFY(QDir().mkpath(folder));
    }
    const QString name = proposed_log_file_name(QDateTime(QDate(2026, 12, 19), QTime(6, 46, 5)));
    // Put back before the comparison, so that a failure does not leave later cases with a home
    // that is deleted with this test.
    qputenv("HOME", saved_home);
    QCOMPARE(name, (documents ? folder : home.path()) + "/velanto-upgrade-log-20261219-064605.txt");
}

void TestLogWindow::save_prompt_asks_for_a_text_file_in_home() {
    PromptedDialog d;
    QString title;
    QStringList filters;
    QString directory;
    QString name;
    bool saving = false;
    on_next_modal([&](QWidget* modal) {
        auto* prompt = qobject_cast<QFileDialog*>(modal);
        if (!prompt) {
            return; // a platform dialog that cannot be looked into
        }
        title = prompt->windowTitle();
        filters = prompt->nameFilters();
        directory = prompt->directory().absolutePath();
        // The name Qt itself gives to the line edit in its own file dialog.
        if (auto* edit = prompt->findChild<QLineEdit*>("fileNameEdit")) {
            name = edit->text();
        }
        saving = prompt->acceptMode() == QFileDialog::AcceptSave;
    });
    // The helper rejects the prompt, which must come back as an empty name, the same answer that
    // saving takes as cancelled.
    QCOMPARE(d.real_prompt(), QString());
    // Still empty if the check found no Qt dialog to read, so there is nothing to compare.
    if (title.isEmpty()) {
        QSKIP("the platform's own save dialog was used");
    }
    QCOMPARE(title, QString("Save Log Output"));
    QCOMPARE(filters, QStringList({"Text Files (*.txt)", "All Files (*)"}));
    const QString proposed = proposed_log_file_name(QDateTime::currentDateTime());
    QCOMPARE(directory, QFileInfo(proposed).absolutePath());
    // The name says what the file holds and when it was saved (the same minute, give or take).
    QVERIFY2(QRegularExpression("^velanto-upgrade-log-\\d{8}-\\d{6}\\.txt$").match(name).hasMatch(),
             qPrintable(name));
    // The two names are made at different moments. The first 31 characters are 20 of fixed text, 8
    // of the date, a dash and the 2 digits of the hour, so minutes and seconds may differ.
    QCOMPARE(name.left(31), QFileInfo(proposed).fileName().left(31));
    QVERIFY(saving);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QByteArray name = child_case();
    if (!name.isEmpty()) {
        // Decided before any test object exists, so the child runs its one case and none of the
        // tests. The application is already there, as the case needs widgets.
        return run_child(name);
    }
    TestLogWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_log_window.moc"
