#include "write_outcome.h"

#include <QRegularExpression>
#include <QStringList>

namespace DFU {

namespace {

// dfu-util's exit code for an input/output error (EX_IOERR), which every failed control
// transfer gives.
constexpr int io_error_exit_code = 74;

const QString success_line = "File downloaded successfully";
const QString leave_line = "Submitting leave request...";

// The lines of a stream, without line ends and trailing blanks.
QStringList lines_of(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            lines << trimmed;
        }
    }
    return lines;
}

// A line of standard error without the "<program>: " that err() and warn() put in front.
QString message_of(const QString& line) {
    static const QRegularExpression program_prefix("^[^\\s:]+: ");
    QString message = line;
    return message.remove(program_prefix);
}

// The message dfu-util ended with: errx() prints it last and exits.
QString fatal_message(const QString& error) {
    const QStringList lines = lines_of(error);
    return lines.isEmpty() ? QString() : message_of(lines.last());
}

// The two ways the zero-length download of the leave request fails when the unit resets.
bool is_leave_failure(const QString& message) {
    return message == "Error during download get_status" || message == "Error during download";
}

QString phase_words(const TransferProgress& reached) {
    switch (reached.phase) {
    case TransferPhase::erasing:
        return QString("while erasing at %1%").arg(reached.percent);
    case TransferPhase::writing:
        return QString("while writing at %1%").arg(reached.percent);
    case TransferPhase::reading:
        return QString("while reading at %1%").arg(reached.percent);
    case TransferPhase::none:
        break;
    }
    return "before it reported any progress";
}

} // namespace

WriteOutcome judge_write(const CommandResult& run, TransferProgress last) {
    WriteOutcome outcome;
    outcome.exit_code = run.exit_code;
    outcome.reached = last;
    const QStringList output = lines_of(run.output);
    const int success_at = output.indexOf(success_line);
    outcome.image_downloaded = success_at >= 0;

    if (run.exit_code == 0) {
        outcome.verdict = WriteVerdict::written;
        return outcome;
    }
    // Progress lines, where dfu-util printed any, must show the download complete.
    const bool progress_complete = last.phase == TransferPhase::none ||
                                   (last.phase == TransferPhase::writing && last.percent == 100);
    // 0.10 and later announce the leave request; it cannot precede the success line.
    const int leave_at = output.indexOf(leave_line);
    const bool leave_in_order = leave_at < 0 || leave_at > success_at;
    if (run.exit_code == io_error_exit_code && outcome.image_downloaded && progress_complete &&
        leave_in_order && is_leave_failure(fatal_message(run.error))) {
        outcome.verdict = WriteVerdict::written_leave_unconfirmed;
    }
    return outcome;
}

WriteOutcome judge_write(const CommandResult& run) {
    ProgressParser parser;
    parser.feed(run.output.toUtf8());
    return judge_write(run, parser.latest());
}

WriteOutcome::operator QString() const {
    switch (verdict) {
    case WriteVerdict::written:
        return "The write counts as written: dfu-util ended without an error";
    case WriteVerdict::written_leave_unconfirmed:
        return QString("The write counts as written: dfu-util downloaded the whole image "
                       "(\"%1\") and failed (exit code %2) only at the leave request, which the "
                       "unit did not confirm as it restarted; the verification after its return "
                       "decides")
            .arg(success_line)
            .arg(exit_code);
    case WriteVerdict::failed:
        break;
    }
    if (image_downloaded) {
        return QString("The write counts as failed: dfu-util reported the image downloaded, "
                       "then failed (exit code %1) before or apart from the leave request")
            .arg(exit_code);
    }
    return QString("The write counts as failed: dfu-util failed (exit code %1) %2, before it "
                   "reported the whole image downloaded")
        .arg(exit_code)
        .arg(phase_words(reached));
}

QDebug operator<<(QDebug debug, const WriteOutcome& outcome) {
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << QString(outcome);
    return debug;
}

} // namespace DFU
