#pragma once

#include "entry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

// The record's attempts written out: plain lines for people, JSON lines and CSV for programs.
// JSON and CSV carry the same fields under the same names, in the order of field_names().
// Nothing written names an absolute path of the machine.
namespace record {

// attempt_id, serial, usb_path, product, revision_before, revision_after, image_revision,
// image_sha256, verdict, phase, percent, write, outcome, dfu_exit_code, fault, origin,
// started_at, ended_at, bench, host, user, program_version, dfu_util_version, forwarded,
// forward_reason
const QStringList& field_names();

// "2026-01-04 14:03:27  Bench 3  206D32A3524E  Kal-40  C1 → C2  verified", in local time;
// an unknown revision reads "?".
QString text_line(const Entry& entry);

// One JSON object, without a line end. Times in UTC, ISO 8601 with milliseconds and "Z"; null
// for what is not known (an exit code, the end of a running attempt, a user not recorded).
QString json_line(const Entry& entry);

// RFC 4180: the header line, then a line per attempt; lines end in CRLF, a field with a comma,
// a quote or a line end is quoted and its quotes doubled; what is not known is empty.
QString csv_header();
QString csv_line(const Entry& entry);

enum class Format { text, json, csv };
// Every entry, a line each, in its order (the CSV after its header).
QString write_entries(const std::vector<Entry>& entries, Format format);

// 2026-01-04T13:03:27.512Z; empty for a null moment.
QString iso_utc(const QDateTime& moment);

// A log line as it may be shown: every absolute path in it by its last part ("…/firmware.bin").
QString shown_log_line(const QString& line);

} // namespace record
