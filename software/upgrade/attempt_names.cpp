/*
 * Translates the enumerations of an attempt to words and back. Phases, faults, writes and verdicts
 * each have one table of pairs that serves both directions through word_of and value_of, so the
 * two cannot drift apart. Outcomes and origins have no table here: their words come from
 * outcome_name and origin_name, and a position in the list of words leads back to the value.
 */
#include "attempt_names.h"

#include <QVector>
#include <initializer_list>
#include <utility>

namespace upgrade {

namespace {

// The array behind each list below lives as long as the list itself, as the lists are initialised
// directly from braces at namespace scope. Passing a list by value copies no pairs.
template <typename Enum> using Words = std::initializer_list<std::pair<Enum, const char*>>;

template <typename Enum> QString word_of(Words<Enum> words, Enum value) {
    for (const auto& [item, word] : words) {
        if (item == value) {
            return QString::fromLatin1(word);
        }
    }
    // A value missing from its table gives an empty string, so a new enumerator needs a row there.
    return QString();
}

// Compares the whole word with regard to case: "written" is found, "Written" is not. No value
// means an unknown word, which differs from finding the enumerator none by its word "none".
template <typename Enum> std::optional<Enum> value_of(Words<Enum> words, const QString& name) {
    for (const auto& [item, word] : words) {
        if (name == QLatin1String(word)) {
            return item;
        }
    }
    return std::nullopt;
}

const Words<DFU::TransferPhase> phases = {
    {DFU::TransferPhase::none, "none"},
    {DFU::TransferPhase::erasing, "erasing"},
    {DFU::TransferPhase::writing, "writing"},
    {DFU::TransferPhase::reading, "reading"},
};

const Words<DFU::RunFault> faults = {
    {DFU::RunFault::none, "none"},
    {DFU::RunFault::unit_failed, "unit_failed"},
    {DFU::RunFault::unit_lost, "unit_lost"},
    {DFU::RunFault::interface_busy, "interface_busy"},
    {DFU::RunFault::disk_full, "disk_full"},
    {DFU::RunFault::file_unwritable, "file_unwritable"},
    {DFU::RunFault::working_files_missing, "working_files_missing"},
};

const Words<DFU::WriteVerdict> writes = {
    {DFU::WriteVerdict::written, "written"},
    {DFU::WriteVerdict::written_leave_unconfirmed, "written_leave_unconfirmed"},
    {DFU::WriteVerdict::failed, "failed"},
};

const Words<UnitVerdict> verdicts = {
    {UnitVerdict::needs_upgrade, "needs_upgrade"},
    {UnitVerdict::current, "current"},
    {UnitVerdict::other_product, "other_product"},
    {UnitVerdict::no_product_record, "no_product_record"},
    {UnitVerdict::blank_otp, "blank_otp"},
    {UnitVerdict::unread, "unread"},
    {UnitVerdict::busy, "busy"},
};

} // namespace

QString phase_name(DFU::TransferPhase phase) {
    return word_of(phases, phase);
}
std::optional<DFU::TransferPhase> phase_from_name(const QString& name) {
    return value_of(phases, name);
}

QString fault_name(DFU::RunFault fault) {
    return word_of(faults, fault);
}
std::optional<DFU::RunFault> fault_from_name(const QString& name) {
    return value_of(faults, name);
}

QString write_name(DFU::WriteVerdict write) {
    return word_of(writes, write);
}
std::optional<DFU::WriteVerdict> write_from_name(const QString& name) {
    return value_of(writes, name);
}

QString verdict_key(UnitVerdict verdict) {
    return word_of(verdicts, verdict);
}
std::optional<UnitVerdict> verdict_from_key(const QString& key) {
    return value_of(verdicts, key);
}

// The words of outcome_name() and origin_name(), made once: a record read back looks up a word
// per row.
std::optional<Outcome> outcome_from_name(const QString& name) {
    // The position in this list is the numeric value of the outcome, so "verified" at 1 becomes
    // Outcome(1). That holds while none is 0 and first, stopped is last and the values between
    // have no gaps; an outcome added after stopped would not be found.
    static const QVector<QString> words = [] {
        QVector<QString> all;
        for (int value = int(Outcome::none); value <= int(Outcome::stopped); ++value) {
            all << outcome_name(Outcome(value));
        }
        return all;
    }();
    // An empty name matches the word at 0 and gives Outcome::none, not an absent value.
    const int found = words.indexOf(name);
    return found < 0 ? std::nullopt : std::optional<Outcome>(Outcome(found));
}

std::optional<Origin> origin_from_name(const QString& name) {
    static const QVector<QString> words = {origin_name(Origin::window), origin_name(Origin::cli),
                                           origin_name(Origin::bench)};
    // Must keep the order of words above: "cli" is found at 1 and origins[1] is Origin::cli.
    static const Origin origins[] = {Origin::window, Origin::cli, Origin::bench};
    const int found = words.indexOf(name);
    return found < 0 ? std::nullopt : std::optional<Origin>(origins[found]);
}

} // namespace upgrade
