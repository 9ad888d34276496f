/*
 * Turns a message into a translated paragraph for the dialog and an untranslated line for standard
 * error. The dialog's outputMessage asks is_known_log_type first, then uses both; for a fatal
 * message from another thread, logWindowMessageHandler writes the error line alone. Each of the
 * three switches lists the types itself, so a new type needs a case in all of them.
 */
#include "log_lines.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Passing a null pointer to %s is undefined behaviour, and a context's names may be null.
const char* or_null_text(const char* text) {
    return text ? text : "(null)";
}

} // namespace

bool is_known_log_type(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
    case QtInfoMsg:
        return true;
    }
    return false;
}

QString log_window_line(QtMsgType type, const QString& msg) {
    const char* const context = "LogWindowDialog";
    switch (type) {
    case QtDebugMsg:
        return QCoreApplication::translate(context, "Debug: %1").arg(msg);
    case QtWarningMsg:
        return QCoreApplication::translate(context, "Warning: %1").arg(msg);
    case QtCriticalMsg:
        return QCoreApplication::translate(context, "CRITICAL: %1").arg(msg);
    case QtFatalMsg:
        return QCoreApplication::translate(context, "FATAL: %1").arg(msg);
    case QtInfoMsg:
        return QCoreApplication::translate(context, "%1").arg(msg);
    }
    return QString();
}

void write_log_error_line(QtMsgType type, const QMessageLogContext& context,
                          const QByteArray& local_msg) {
    const char* format = nullptr;
    switch (type) {
    case QtDebugMsg:
        format = "Debug: %s (%s:%u, %s)\n";
        break;
    case QtWarningMsg:
        format = "Warning: %s (%s:%u, %s)\n";
        break;
    case QtCriticalMsg:
        format = "Critical: %s (%s:%u, %s)\n";
        break;
    case QtFatalMsg:
        format = "Fatal: %s (%s:%u, %s)\n";
        break;
    case QtInfoMsg:
        format = "Info: %s (%s:%u, %s)\n";
        break;
    }
    if (!format) {
        return;
    }
    std::fprintf(stderr, format, local_msg.constData(), or_null_text(context.file),
                 static_cast<unsigned>(context.line), or_null_text(context.function));
    // Both callers abort after a fatal message, and abort need not flush buffered output.
    std::fflush(stderr);
}
