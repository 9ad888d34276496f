#pragma once

#include "desired_firmware.h"
#include "events.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

// What a bench says: its header, one line per unit as it ends, the running count on a
// terminal and the summary; or the same as JSON lines.
namespace cli {

// How one unit ended on the bench.
struct UnitEnd {
    QString serial;
    QString path;
    QString product_name;
    QString revision_before;
    QString revision_after;
    // The bench's word for the unit: the attempt's outcome ("verified", "write_failed", ...),
    // or "duplicate_serial" for a unit that shares its serial with another one.
    QString verdict;
    QString reason;    // of the unit's error, empty when none
    QJsonObject error; // the error's facts
    int exit_status = 0;
    QString attempt_id;
    qint64 duration_ms = 0;
    QDateTime ended_at;

    bool good() const { return verdict == "verified" || verdict == "current"; }
};

// The tally the summary and the terminal's count line show.
struct BenchCounts {
    int verified = 0; // verified or current
    int failed = 0;   // every other end
    int waiting = 0;  // running or in line
};

// The header's line: the image, how units are found, the bench's name and its record.
QString bench_header_text(const QString& bench, const DFU::DesiredFirmware& image,
                          const QString& method, const QString& record);
// The unit's line: time, USB path, serial, product, revisions, outcome, duration and what to
// do with it now.
QString unit_end_text(const UnitEnd& end);
QString skipped_text(const QString& serial, const QString& path, const QStringList& ports);
QString count_text(const BenchCounts& counts);
// The table of every unit's end and the tally by verdict.
QString summary_text(const std::vector<UnitEnd>& ends, const QString& exit_line);
// Why the bench stops: "signal" (with its number and the wait), "count", "idle" or "fault"
// (with the fault's text).
QString stopping_text(const QJsonObject& facts);
// The message that another bench holds the machine.
QString other_bench_text(qint64 holder_pid, const QString& lock_path);
QString record_unwritable_text(const QString& record, const QString& why);

// The one writer of a bench's output, for every unit's thread. In JSON, events; in plain
// text, lines, with the count line redrawn below them on a terminal.
class BenchOutput {
public:
    BenchOutput(std::FILE* out, std::FILE* err, bool json, bool terminal)
        : out_(out), err_(err), json_(json), terminal_(terminal) {}

    bool json() const { return json_; }
    void event(const QString& name, const QJsonObject& facts);
    void line(const QString& text);
    void error_line(const QString& text);
    // Only on a terminal, in plain text.
    void counts(const BenchCounts& counts);
    // Takes the count line away for good, before the summary.
    void end_counts();

private:
    void write(std::FILE* stream, const QString& text);
    void clear_count_line();

    QMutex mutex_;
    std::FILE* out_;
    std::FILE* err_;
    bool json_;
    bool terminal_;
    QString count_line_; // shown below the last line; empty: none
};

} // namespace cli
