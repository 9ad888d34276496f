#pragma once

#include "attempt.h"
#include "context.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QUuid>

// Attempts and contexts as the front ends make them, for the record's tests.
namespace record_samples {

// The id of a process that has ended.
inline qint64 ended_pid() {
    QProcess process;
    process.start("true", QStringList());
    if (!process.waitForStarted(-1)) {
        return 0;
    }
    const qint64 pid = process.processId();
    process.waitForFinished(-1);
    return pid;
}

inline QByteArray image_digest() {
    return QByteArray::fromHex("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
}

// A finished attempt at a Kal-40 unit: C1 before, the image C2 written and verified.
inline upgrade::Attempt verified_attempt(const QString& serial, const QDateTime& started) {
    upgrade::Attempt a;
    a.attempt_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    a.origin = upgrade::Origin::cli;
    a.serial = serial;
    a.usb_path = "1-2.3";
    a.product = Device::MORV;
    a.revision_before = "C1";
    a.revision_after = "C2";
    a.verdict = upgrade::UnitVerdict::needs_upgrade;
    a.image_revision = "C2";
    a.image_sha256 = image_digest();
    a.phase = DFU::TransferPhase::writing;
    a.percent = 100;
    a.write = DFU::WriteVerdict::written_leave_unconfirmed;
    a.outcome = upgrade::Outcome::verified;
    a.fault = DFU::RunFault::none;
    a.dfu_exit_code = 74;
    a.started_at = started.toUTC();
    a.ended_at = started.toUTC().addSecs(40);
    return a;
}

// The same attempt while it runs: read, nothing written yet.
inline upgrade::Attempt running_attempt(const QString& serial, const QDateTime& started) {
    upgrade::Attempt a = verified_attempt(serial, started);
    a.revision_after.clear();
    a.phase = DFU::TransferPhase::none;
    a.percent = 0;
    a.write.reset();
    a.outcome = upgrade::Outcome::none;
    a.dfu_exit_code.reset();
    a.ended_at = QDateTime();
    return a;
}

inline record::Context bench_context(const QString& bench) {
    record::Context c;
    c.bench = bench;
    c.host = "bench-pc";
    c.user = "technician";
    c.program_version = "1.0.0";
    c.dfu_util_version = "0.11";
    c.pid = QCoreApplication::applicationPid();
    c.process_start = record::process_start_ticks(c.pid);
    c.boot_id = record::current_boot_id();
    return c;
}

} // namespace record_samples
