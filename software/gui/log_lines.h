#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The log window's two forms of a message.

// Debug, info, warning, critical and fatal; the log window writes nothing for others.
bool is_known_log_type(QtMsgType type);

// The paragraph shown in the dialog; empty for an unknown type.
QString log_window_line(QtMsgType type, const QString& msg);

// Writes the standard error line for the message (already in the local 8-bit encoding);
// writes nothing for an unknown type.
void write_log_error_line(QtMsgType type, const QMessageLogContext& context,
                          const QByteArray& local_msg);
