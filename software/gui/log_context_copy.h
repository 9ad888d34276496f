#pragma once

#include <QByteArray>
#include <QtGlobal>

// A copy of a message's context that outlives the handler call, so that the message can
// cross to another thread. Null names stay null.
class LogContextCopy {
public:
    explicit LogContextCopy(const QMessageLogContext& context);

    // A context whose names point into this copy; valid while the copy lives.
    QMessageLogContext context() const;

private:
    static QByteArray copy(const char* text);
    static const char* view(const QByteArray& text);

    QByteArray file;
    QByteArray function;
    QByteArray category;
    int line;
};
