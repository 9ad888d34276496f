#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs velanto-upgrade-cli against the virtual units of one unit directory, with the virtual
// libusb ahead of the bundled dfu-util's own and a private runtime directory (the unit locks).
class CliProcess : public QProcess {
public:
    struct Result {
        int exit_code = -1; // -1: crashed or did not finish in time
        QByteArray out;
        QByteArray err;
        QList<QJsonObject> events; // the --json lines, parsed
        QString json_problem;      // the first line that is not one JSON object; empty if none

        // The events of one kind, in order.
        QList<QJsonObject> of(const QString& event) const;
        QStringList names() const;
    };

    // own_group: the program leads a process group of its own, so a test can signal the
    // group as a terminal's Ctrl+C would (the program and its dfu-util together).
    CliProcess(const QString& unit_dir, const QString& runtime_dir, bool own_group = false);

    static QString program();
    // Before start_cli: one more variable of the program's environment.
    void set_variable(const QString& name, const QString& value);
    void start_cli(const QStringList& arguments);
    // Waits until the program has printed a line holding `fragment`; false on time-out.
    bool wait_for_output(const QByteArray& fragment, int limit_ms, int times = 1);
    // The output so far, parsed as --json lines.
    QList<QJsonObject> events_so_far();
    Result finish(int limit_ms);

    // Starts, waits and collects.
    static Result run(const QString& unit_dir, const QString& runtime_dir,
                      const QStringList& arguments, int limit_ms = 120000);

    static QList<QJsonObject> parse_events(const QByteArray& out, QString* problem);

protected:
    void setupChildProcess() override;

private:
    bool own_group_;
    QByteArray out_;
};
