#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

// Collects the Qt log messages raised while it lives, as "<kind>: <text>", and restores the
// previous handler afterwards. GUI-thread messages only are expected in the tests using it.
class MessageCapture {
public:
    MessageCapture() {
        clear();
        previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }

    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    void clear() { lines().clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        const char* kind = "?";
        switch (type) {
        case QtDebugMsg:
            kind = "debug";
            break;
        case QtInfoMsg:
            kind = "info";
            break;
        case QtWarningMsg:
            kind = "warning";
            break;
        case QtCriticalMsg:
            kind = "critical";
            break;
        case QtFatalMsg:
            kind = "fatal";
            break;
        }
        lines().append(QString("%1: %2").arg(kind, msg));
    }

    QtMessageHandler previous;
};

// Sends the process's standard error stream (file descriptor 2) into a file while it
// lives; text() gives what was written so far.
class StderrCapture {
public:
    StderrCapture() {
        file.open();
        std::fflush(stderr);
        saved = dup(2);
        dup2(file.handle(), 2);
    }
    ~StderrCapture() { restore(); }

    QByteArray text() {
        std::fflush(stderr);
        QFile reader(file.fileName());
        reader.open(QIODevice::ReadOnly);
        return reader.readAll();
    }

    void restore() {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, 2);
            close(saved);
            saved = -1;
        }
    }

private:
    QTemporaryFile file;
    int saved = -1;
};
