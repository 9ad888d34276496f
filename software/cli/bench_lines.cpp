#include "bench_lines.h"

#include "cli_options.h"
#include "json_reporter.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <map>

namespace cli {

namespace {

// The lines speak the language the program installed; --json stays English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(cli::Bench)
};

QString outcome_text(const UnitEnd& end) {
    const QString& verdict = end.verdict;
    if (verdict == "verified") {
        return Words::tr("verified");
    }
    if (verdict == "current") {
        return Words::tr("was current, verified");
    }
    if (verdict == "differs") {
        return Words::tr("flash differs from the image");
    }
    if (verdict == "write_failed") {
        return Words::tr("write failed");
    }
    if (verdict == "read_failed") {
        return Words::tr("read failed");
    }
    if (verdict == "refused") {
        if (end.reason == "other_product") {
            return Words::tr("another product");
        }
        if (end.reason == "blank_otp") {
            return Words::tr("blank OTP block");
        }
        return Words::tr("no usable product record");
    }
    if (verdict == "busy") {
        return Words::tr("busy: another program drives it");
    }
    if (verdict == "unit_left") {
        return Words::tr("left before the write");
    }
    if (verdict == "did_not_return") {
        return Words::tr("written, did not return: not verified");
    }
    if (verdict == "stopped") {
        return Words::tr("stopped before the write");
    }
    if (verdict == "duplicate_serial") {
        return Words::tr("another unit answers with this serial: not written");
    }
    return verdict.isEmpty() ? end.reason : verdict;
}

QString advice_text(const UnitEnd& end) {
    const QString& verdict = end.verdict;
    if (end.good()) {
        return Words::tr("unplug it");
    }
    if (verdict == "refused") {
        return Words::tr("unplug it; it cannot be upgraded here");
    }
    if (verdict == "did_not_return") {
        return Words::tr("put it into bootloader mode again to verify it");
    }
    if (verdict == "stopped") {
        return Words::tr("unplug it; plug it in again to upgrade it");
    }
    if (verdict == "duplicate_serial") {
        return Words::tr("unplug both; plug in one at a time");
    }
    if (verdict == "busy") {
        return Words::tr("unplug it; plug it in again once the other program is done");
    }
    return Words::tr("unplug it; it is not tried again until it is plugged in again");
}

QString or_dash(const QString& text) {
    return text.isEmpty() ? QString("-") : text;
}

} // namespace

QString bench_header_text(const QString& bench, const DFU::DesiredFirmware& image,
                          const QString& method, const QString& record) {
    const QString found = method == "udev" ? Words::tr("units found by udev")
                                           : Words::tr("units found by polling every second");
    return Words::tr("Bench %1: %2; %3; record: %4")
        .arg(bench, carried_image_line(image).trimmed(), found, record);
}

QString unit_end_text(const UnitEnd& end) {
    const QString duration = QString::number(end.duration_ms / 1000.0, 'f', 1);
    return QString("%1  %2  %3  %4  %5 → %6  %7  %8  %9")
        .arg(end.ended_at.toLocalTime().toString("HH:mm:ss"), or_dash(end.path), end.serial,
             or_dash(end.product_name), or_dash(end.revision_before), or_dash(end.revision_after),
             outcome_text(end), Words::tr("%1 s").arg(duration), advice_text(end));
}

QString skipped_text(const QString& serial, const QString& path, const QStringList& ports) {
    return Words::tr("%1  %2  %3  skipped: not on the bench's ports (%4); left alone")
        .arg(QDateTime::currentDateTime().toString("HH:mm:ss"), path, serial, ports.join(", "));
}

QString count_text(const BenchCounts& counts) {
    return Words::tr("verified %1, failed %2, waiting %3")
        .arg(counts.verified)
        .arg(counts.failed)
        .arg(counts.waiting);
}

QString summary_text(const std::vector<UnitEnd>& ends, const QString& exit_line) {
    QString text = Words::tr("Summary: %1 unit(s)").arg(ends.size()) + "\n";
    std::map<QString, int> tally;
    for (const UnitEnd& end : ends) {
        text += QString("  %1  %2  %3  %4\n")
                    .arg(end.serial, -14)
                    .arg(or_dash(end.path), -9)
                    .arg(outcome_text(end), -40)
                    .arg(end.exit_status);
        ++tally[end.verdict];
    }
    QStringList counts;
    for (const auto& [verdict, number] : tally) {
        UnitEnd named;
        named.verdict = verdict;
        counts << QString("%1 %2").arg(outcome_text(named)).arg(number);
    }
    if (!counts.isEmpty()) {
        text += "  " + counts.join(", ") + "\n";
    }
    return text + exit_line;
}

QString stopping_text(const QJsonObject& facts) {
    const QString reason = facts["reason"].toString();
    if (reason == "signal") {
        return Words::tr("Signal %1: nothing new starts; the running writes end whole and their "
                         "units are verified if they return within %2 s.")
            .arg(facts["signal"].toInt())
            .arg(facts["seconds"].toInt());
    }
    if (reason == "count") {
        return Words::tr("%1 unit(s) have an outcome: the bench stops once the running units end.")
            .arg(facts["count"].toInt());
    }
    if (reason == "idle") {
        return Words::tr("No unit for %1 s: the bench stops.").arg(facts["seconds"].toInt());
    }
    return Words::tr("The bench stops after the running writes: %1")
        .arg(facts["detail"].toString());
}

QString other_bench_text(qint64 holder_pid, const QString& lock_path) {
    return Words::tr("velanto-upgrade-cli: another bench runs on this machine (process %1, lock "
                     "%2); one bench at a time")
        .arg(holder_pid)
        .arg(lock_path);
}

QString record_unwritable_text(const QString& record, const QString& why) {
    return Words::tr("velanto-upgrade-cli: the record %1 cannot be written (%2); the bench "
                     "does not start without it")
        .arg(record, why);
}

void BenchOutput::write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void BenchOutput::clear_count_line() {
    if (!count_line_.isEmpty()) {
        write(out_, "\r\033[K");
    }
}

void BenchOutput::event(const QString& name, const QJsonObject& facts) {
    if (!json_) {
        return;
    }
    QMutexLocker lock(&mutex_);
    write(out_, QString::fromUtf8(JsonReporter::line(name, facts, QDateTime::currentDateTimeUtc()) +
                                  "\n"));
}

void BenchOutput::line(const QString& text) {
    if (json_) {
        return;
    }
    QMutexLocker lock(&mutex_);
    clear_count_line();
    write(out_, text + "\n" + count_line_);
}

void BenchOutput::error_line(const QString& text) {
    if (json_) {
        return;
    }
    QMutexLocker lock(&mutex_);
    clear_count_line();
    write(err_, text + "\n");
    write(out_, count_line_);
}

void BenchOutput::counts(const BenchCounts& counts) {
    if (json_ || !terminal_) {
        return;
    }
    QMutexLocker lock(&mutex_);
    clear_count_line();
    count_line_ = count_text(counts);
    write(out_, count_line_);
}

} // namespace cli

namespace cli {

void BenchOutput::end_counts() {
    QMutexLocker lock(&mutex_);
    clear_count_line();
    count_line_.clear();
}

} // namespace cli
