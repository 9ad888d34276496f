#include "log_lines.h"
#include "log_window.h"
#include "unbreakable_hyphens.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

// Appends line as a paragraph of plain text, so that markup in a message is shown, and
// saved, as written. Follows the end when the view was there.
void append_paragraph(QTextBrowser* browser, const QString& line) {
    QScrollBar* bar = browser->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    QTextCursor cursor(browser->document());
    cursor.movePosition(QTextCursor::End);
    if (!browser->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(line);
    if (at_end) {
        bar->setValue(bar->maximum());
    }
}

} // namespace

LogWindowDialog::LogWindowDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowFlags()), browser(new QTextBrowser(this)),
      clearButton(new QPushButton(tr("Clear"), this)),
      saveButton(new QPushButton(tr("Save output"), this)),
      hideButton(new QPushButton(tr("Hide log"), this)) {
    // Addresses and hashes read as typed: a fixed-pitch font, shaped without ligatures or
    // contextual forms (a proportional font draws "0x08" as "0×08").
    QFont log_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!QFontInfo(log_font).fixedPitch()) {
        // Without a desktop's theme: a fixed-pitch family installed here, DejaVu's first
        // (the package depends on it).
        const QFontDatabase fonts;
        QStringList fixed;
        for (const QString& family : fonts.families()) {
            if (fonts.isFixedPitch(family)) {
                fixed << family;
            }
        }
        if (!fixed.isEmpty()) {
            log_font.setFamily(fixed.contains("DejaVu Sans Mono") ? QString("DejaVu Sans Mono")
                                                                  : fixed.first());
            log_font.setFixedPitch(true);
        }
    }
    log_font.setStyleStrategy(
        QFont::StyleStrategy(log_font.styleStrategy() | QFont::PreferNoShaping));
    browser->setFont(log_font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    buttons->addStretch(10);
    buttons->addWidget(clearButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(hideButton);

    connect(clearButton, &QPushButton::clicked, browser, &QTextBrowser::clear);
    connect(saveButton, &QPushButton::clicked, this, &LogWindowDialog::save);
    connect(hideButton, &QPushButton::clicked, this, &QWidget::hide, Qt::DirectConnection);

    resize(600, 400);
    // A companion of the main window: closing that one ends the program even while the log
    // is shown.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void LogWindowDialog::addNote(const QString& line) {
    append_paragraph(browser, with_unbreakable_hyphens(line));
}

void LogWindowDialog::outputMessage(QtMsgType type, QMessageLogContext const& context,
                                    QString const& msg) {
    if (!is_known_log_type(type)) {
        return;
    }
    const QByteArray local_msg = msg.toLocal8Bit();
    append_paragraph(browser, log_window_line(type, msg));
    write_log_error_line(type, context, local_msg);
    if (type == QtFatalMsg) {
        std::abort();
    }
}

QString proposed_log_file_name(const QDateTime& now) {
    // The user's documents folder where there is one, else the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return folder + "/velanto-upgrade-log-" + now.toString("yyyyMMdd-HHmmss") + ".txt";
}

QString LogWindowDialog::askSaveFileName() {
    return QFileDialog::getSaveFileName(this, tr("Save Log Output"),
                                        proposed_log_file_name(QDateTime::currentDateTime()),
                                        tr("Text Files (*.txt);;All Files (*)"));
}

void LogWindowDialog::save() {
    const QString fileName = askSaveFileName();
    if (fileName.isEmpty()) {
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QMessageBox::warning(this, tr("Error"),
                             tr("<nobr>File '%1'<br/>cannot be opened for writing.<br/><br/>"
                                "The log output could <b>not</b> be saved!</nobr>")
                                 .arg(fileName),
                             QMessageBox::Ok);
        return;
    }
    QTextStream out(&file);
    // Commands are shown unbreakable; the file has them as typed.
    out << as_typed(browser->toPlainText());
    out.flush();
    // A full disk shows only here, when the buffered text reaches the file.
    const bool written =
        out.status() == QTextStream::Ok && file.flush() && file.error() == QFileDevice::NoError;
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        if (QFileInfo(fileName).isFile()) {
            QFile::remove(fileName); // no empty or cut-off file that looks like the log
        }
        QMessageBox::warning(this, tr("Error"),
                             tr("<nobr>File '%1'<br/>could not be written: %2<br/><br/>"
                                "The log output could <b>not</b> be saved!</nobr>")
                                 .arg(fileName, reason.toHtmlEscaped()),
                             QMessageBox::Ok);
    }
}

void LogWindowDialog::closeEvent(QCloseEvent* event) {
    event->accept();
}

void LogWindowDialog::keyPressEvent(QKeyEvent* event) {
    // Escape hides the log as its hide button does; no other key of a dialog's (Return for a
    // default button) does anything here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        hide();
        return;
    }
    event->ignore();
}
