#pragma once

#include "attempt_names.h"
#include "entry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A row of the attempts table, in the order of record_columns, turned into an Entry. Shared by
// the store, which reads through Qt SQL, and the history reader, which reads through SQLite
// itself: a Row gives text(i) (a null QString for NULL, an empty one for ''), number(i) and
// is_null(i).
namespace record {

// The columns of a row, in the order that entry_of_row() reads them.
inline const char* const record_columns =
    "attempt_id, origin, serial, usb_path, product, revision_before, revision_after, verdict, "
    "image_revision, image_sha256, phase, percent, write_verdict, outcome, fault, "
    "dfu_exit_code, started_at, ended_at, bench, host, login_user, program_version, "
    "dfu_util_version, pid, process_start, boot_id, forwarded, forward_reason";

// The word of a row's outcome while its attempt is under way.
inline const char* const running_outcome = "running";

// Lower-case hex as the record writes it; a digest read back per row.
inline QByteArray digest_from_hex(const QString& hex) {
    QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
    auto nibble = [](ushort c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    const QChar* chars = hex.constData();
    for (int i = 0; i < bytes.size(); ++i) {
        const int high = nibble(chars[2 * i].unicode());
        const int low = nibble(chars[2 * i + 1].unicode());
        if (high < 0 || low < 0) {
            return QByteArray::fromHex(hex.toLatin1());
        }
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

// What of a row is read: all of it, or what a plain line (formats.h, text_line) shows and what
// tells whether a running row has ended.
enum class RowPart { all, plain_line };

template <class Row> Entry entry_of_row(const Row& row, RowPart part = RowPart::all) {
    Entry entry;
    upgrade::Attempt& a = entry.attempt;
    Context& c = entry.context;
    const auto moment = [&row](int i) {
        return row.is_null(i) ? QDateTime()
                              : QDateTime::fromMSecsSinceEpoch(row.number(i), Qt::UTC);
    };
    a.serial = row.text(2);
    a.product = Device::Type(int(row.number(4)));
    a.revision_before = row.text(5);
    a.revision_after = row.text(6);
    const QString outcome = row.text(13);
    a.outcome = outcome == QLatin1String(running_outcome)
                    ? upgrade::Outcome::none
                    : upgrade::outcome_from_name(outcome).value_or(upgrade::Outcome::interrupted);
    a.started_at = moment(16);
    c.bench = row.text(18);
    const bool all = part == RowPart::all;
    if (all || !a.finished()) {
        c.pid = row.number(23);
        c.process_start = row.number(24);
        c.boot_id = row.text(25);
    }
    if (!all) {
        return entry;
    }
    a.attempt_id = row.text(0);
    a.origin = upgrade::origin_from_name(row.text(1)).value_or(upgrade::Origin::cli);
    a.usb_path = row.text(3);
    a.verdict = upgrade::verdict_from_key(row.text(7)).value_or(upgrade::UnitVerdict::unread);
    a.image_revision = row.text(8);
    a.image_sha256 = digest_from_hex(row.text(9));
    a.phase = upgrade::phase_from_name(row.text(10)).value_or(DFU::TransferPhase::none);
    a.percent = int(row.number(11));
    if (!row.is_null(12)) {
        a.write = upgrade::write_from_name(row.text(12));
    }
    a.fault = upgrade::fault_from_name(row.text(14)).value_or(DFU::RunFault::none);
    if (!row.is_null(15)) {
        a.dfu_exit_code = int(row.number(15));
    }
    a.ended_at = moment(17);
    c.host = row.text(19);
    c.user = row.text(20);
    c.program_version = row.text(21);
    c.dfu_util_version = row.text(22);
    const QString forwarded = row.text(26);
    entry.forwarded = forwarded == QLatin1String("forwarded")   ? Forwarded::forwarded
                      : forwarded == QLatin1String("set_aside") ? Forwarded::set_aside
                                                                : Forwarded::pending;
    entry.forward_reason = row.text(27);
    return entry;
}

} // namespace record
