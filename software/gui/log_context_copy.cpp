#include "log_context_copy.h"

LogContextCopy::LogContextCopy(const QMessageLogContext& context)
    : file(copy(context.file)), function(copy(context.function)), category(copy(context.category)),
      line(context.line) {}

QMessageLogContext LogContextCopy::context() const {
    return QMessageLogContext(view(file), line, view(function), view(category));
}

// A null QByteArray stands for a missing name; an empty one for an empty name.
QByteArray LogContextCopy::copy(const char* text) {
    return text ? QByteArray(text) : QByteArray();
}

const char* LogContextCopy::view(const QByteArray& text) {
    return text.isNull() ? nullptr : text.constData();
}
