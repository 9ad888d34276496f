#pragma once

// Runs dfu-util_simulator.sh as the program does, against a state directory of the test's own.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ScriptResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

class SimulatorRun {
public:
    // `state_dir` need not exist; the script creates it.
    explicit SimulatorRun(const QString& state_dir);

    // --dfu-util-command VERB --fast-progress ARGS...
    ScriptResult run(const QString& verb, const QStringList& args = {}) const;
    // The same without --fast-progress.
    ScriptResult run_slow(const QString& verb, const QStringList& args = {}) const;
    // Any argument list, as given.
    ScriptResult run_raw(const QStringList& arguments) const;

    // setup_prepared_config NAME; fails the calling test unless it exits 0.
    bool setup(const QString& config) const;
    // The "Found DFU" lines of the listing.
    QStringList listing() const;
    // Uploads `length` bytes of flash; empty when the upload failed.
    QByteArray upload_flash(int length) const;

    // The environment of the program started in simulator mode (-s) against this state:
    // `environment` with the script's transfers immediate unless !fast (the program never
    // passes --fast-progress).
    QProcessEnvironment program_environment(bool fast = true) const;

    QProcessEnvironment environment;
    QString working_dir;

private:
    QString state_dir_;
};

// The bytes velanto-mkimage writes for `args` (without --out); empty on failure.
QByteArray mkimage(const QStringList& args);

// The banner of dfu-util 0.11, on every output of the script.
extern const QByteArray dfu_util_banner;
