#include "attempt_names.h"

#include <QSet>
#include <QtTest>

// Every value of each enumeration has a word of its own, and the word reads back as that
// value: a value added to an enum without a word, or two values with one word, fails here.
namespace {

template <typename Enum, typename Name, typename Parse>
void check_words(const QList<Enum>& all, Name name, Parse parse) {
    QSet<QString> seen;
    for (Enum value : all) {
        const QString word = name(value);
        QVERIFY2(!word.isEmpty(), qPrintable(QString("value %1 has no word").arg(int(value))));
        QVERIFY2(!seen.contains(word), qPrintable("word used twice: " + word));
        seen.insert(word);
        const auto back = parse(word);
        QVERIFY2(back.has_value(), qPrintable("word does not read back: " + word));
        QCOMPARE(int(*back), int(value));
        QVERIFY(!parse(word.toUpper() + "x").has_value());
    }
    QVERIFY(!parse(QString()).has_value() || name(*parse(QString())).isEmpty());
}

} // namespace

class TestAttemptNames : public QObject {
    Q_OBJECT
private slots:
    void every_word_reads_back() {
        check_words<DFU::TransferPhase>({DFU::TransferPhase::none, DFU::TransferPhase::erasing,
                                         DFU::TransferPhase::writing, DFU::TransferPhase::reading},
                                        upgrade::phase_name, upgrade::phase_from_name);
        QList<DFU::RunFault> faults;
        for (int fault = 0; fault <= int(DFU::RunFault::working_files_missing); ++fault) {
            faults << DFU::RunFault(fault);
        }
        check_words<DFU::RunFault>(faults, upgrade::fault_name, upgrade::fault_from_name);
        check_words<DFU::WriteVerdict>({DFU::WriteVerdict::written,
                                        DFU::WriteVerdict::written_leave_unconfirmed,
                                        DFU::WriteVerdict::failed},
                                       upgrade::write_name, upgrade::write_from_name);
        QList<upgrade::UnitVerdict> verdicts;
        for (int verdict = 0; verdict <= int(upgrade::UnitVerdict::busy); ++verdict) {
            verdicts << upgrade::UnitVerdict(verdict);
        }
        check_words<upgrade::UnitVerdict>(verdicts, upgrade::verdict_key,
                                          upgrade::verdict_from_key);
        // Outcome none has no word: it is the empty one, and reads back as none.
        QList<upgrade::Outcome> outcomes;
        for (int outcome = 1; outcome <= int(upgrade::Outcome::stopped); ++outcome) {
            outcomes << upgrade::Outcome(outcome);
        }
        check_words<upgrade::Outcome>(outcomes, upgrade::outcome_name, upgrade::outcome_from_name);
        QCOMPARE(int(upgrade::outcome_from_name(QString()).value_or(upgrade::Outcome::stopped)),
                 int(upgrade::Outcome::none));
        check_words<upgrade::Origin>(
            {upgrade::Origin::window, upgrade::Origin::cli, upgrade::Origin::bench},
            upgrade::origin_name, upgrade::origin_from_name);
    }

    // The two verdicts that verdict_name() tells alike keep words of their own.
    void verdict_keys_keep_what_verdict_names_merge() {
        QCOMPARE(upgrade::verdict_name(upgrade::UnitVerdict::no_product_record),
                 upgrade::verdict_name(upgrade::UnitVerdict::unread));
        QVERIFY(upgrade::verdict_key(upgrade::UnitVerdict::no_product_record) !=
                upgrade::verdict_key(upgrade::UnitVerdict::unread));
    }
};

QTEST_APPLESS_MAIN(TestAttemptNames)
#include "test_attempt_names.moc"
