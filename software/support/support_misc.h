#pragma once

#include <QChar>
#include <QString>

// Small file and text helpers.
namespace support_misc {

// Adds the execute bits for user, group and others; false when the file is missing or
// the permissions cannot be set.
bool mark_file_executable(QString path);

// Deletes path when it names an existing regular file; silent otherwise.
void ensure_file_is_deleted(QString path);

// The whole file up to its first NUL byte, as UTF-8. Throws the QString
// "Couldn't open file: <path>" when the file does not open.
QString load_text_file(QString path);

// Hook for loading a file instead of a resource; returns path unchanged.
QString maybe_use_file_instead_of_resource(QString path);

QString remove_carriage_returns(QString text, QChar c);

// Logs every entry under ":resources", one debug line each.
void show_resources();

} // namespace support_misc
