#include "child_process.h"

#include <QtTest>
#include <unistd.h>

// A child of its own process group: what the terminal sends its foreground group leaves it.
class TestChildProcessGroup : public QObject {
    Q_OBJECT
private slots:
    void child_leads_its_own_group_only_when_asked_data() {
        QTest::addColumn<bool>("own");
        QTest::newRow("own group") << true;
        QTest::newRow("caller's group") << false;
    }

    void child_leads_its_own_group_only_when_asked() {
        QFETCH(bool, own);
        DFU::ChildProcess child;
        child.set_own_process_group(own);
        // The shell prints its own process id and its process group's (field 5 of its stat).
        QVERIFY(child.start("/bin/sh", {"-c", "echo $$ $(cut -d' ' -f5 /proc/$$/stat)"}));
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!child.wait(10000) && clock.elapsed() < 10000) {
            output += child.read_output();
        }
        output += child.read_output();
        const QStringList ids = QString::fromLatin1(output).simplified().split(' ');
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids[1] == ids[0], own);
        QCOMPARE(ids[1] == QString::number(getpgrp()), !own);
    }
};

QTEST_GUILESS_MAIN(TestChildProcessGroup)
#include "test_child_process_group.moc"
