#pragma once

#include "attempt.h"

#include <QString>
#include <optional>

// The attempt's enumerations as words, and back: for a record kept in a file or a database,
// where a word outlives the numbering of an enum. Every word is lower case with underscores;
// parsing takes only the words written here.
namespace upgrade {

// "none", "erasing", "writing", "reading"
QString phase_name(DFU::TransferPhase phase);
std::optional<DFU::TransferPhase> phase_from_name(const QString& name);

// "none", "unit_failed", "unit_lost", "interface_busy", "disk_full", "file_unwritable",
// "working_files_missing"
QString fault_name(DFU::RunFault fault);
std::optional<DFU::RunFault> fault_from_name(const QString& name);

// "written", "written_leave_unconfirmed", "failed"
QString write_name(DFU::WriteVerdict write);
std::optional<DFU::WriteVerdict> write_from_name(const QString& name);

// Every verdict by a word of its own, unlike verdict_name(), which tells no product record and
// an unread block alike: "needs_upgrade", "current", "other_product", "no_product_record",
// "blank_otp", "unread", "busy".
QString verdict_key(UnitVerdict verdict);
std::optional<UnitVerdict> verdict_from_key(const QString& key);

// The words of outcome_name() and origin_name(), back; outcome "none" is the empty word.
std::optional<Outcome> outcome_from_name(const QString& name);
std::optional<Origin> origin_from_name(const QString& name);

} // namespace upgrade
