#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A bench for one test: a fresh unit directory, and the virtual unit's tools and Debian's
// dfu-util run against it (dfu-util with the virtual libusb through LD_LIBRARY_PATH).
class VunitBench {
public:
    struct Run {
        int exit_code = -1;
        QString output; // standard output and standard error, merged (unless run apart)
        QString error;  // standard error, when run apart
    };

    VunitBench();
    bool ready() const { return directory.isValid(); }
    QString unit_dir() const { return directory.path() + "/units"; }
    QString file(const QString& name) const { return directory.path() + "/" + name; }

    Run vunit(const QStringList& arguments) const;
    Run dfu_util(const QStringList& arguments) const;
    // dfu-util with its standard output in Run::output and its standard error in Run::error.
    Run dfu_util_apart(const QStringList& arguments) const;
    // The "Found DFU" lines of `dfu-util -d 0483 -l`.
    QStringList listing() const;
    // Polls the listing until the unit shows again; false after `limit_ms`.
    bool wait_for_units(int lines, int limit_ms) const;

    bool write_file(const QString& name, const QByteArray& bytes) const;
    QByteArray read_file(const QString& name) const;
    // Uploads `length` bytes from `address` of `alternate` through dfu-util; null on failure.
    QByteArray upload(int alternate, quint32 address, int length) const;
    QByteArray dump_flash(int length) const;

    static QString tools_dir();

private:
    Run run(const QString& program, const QStringList& arguments, bool merged = true) const;
    QTemporaryDir directory;
};

// A firmware-like image of `size` bytes made from a seed (xorshift), so that two images with
// different seeds differ almost everywhere and no image is all 0xFF.
QByteArray pattern_image(int size, quint32 seed);
