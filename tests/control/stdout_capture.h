#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <unistd.h>

// Sends the process's standard output (file descriptor 1) into a temporary file while it
// lives, so tests can read what was printed with the C library. Qt Test writes its own
// report to standard output too: hold a LogCapture meanwhile to keep log lines out of it.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        file = std::tmpfile();
        saved = dup(1);
        dup2(fileno(file), 1);
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Restores standard output and returns what was written since construction.
    QString finish() {
        if (saved >= 0) {
            std::fflush(stdout);
            dup2(saved, 1);
            close(saved);
            saved = -1;
            std::rewind(file);
            char buffer[4096];
            size_t count;
            while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                captured.append(buffer, int(count));
            }
            std::fclose(file);
        }
        return QString::fromUtf8(captured);
    }

private:
    std::FILE* file = nullptr;
    int saved = -1;
    QByteArray captured;
};
