#pragma once

#include <QtGlobal>

// The decoders log what they reject; millions of runs would spend their time writing it.
inline void silence_log() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
