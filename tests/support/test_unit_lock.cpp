// The unit lock in a folder that every instance finds: one holder at a time, and nothing that
// another user plants in a shared folder can turn it into a write elsewhere.

#include "unit_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class TestUnitLock : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> made;
    QString folder_path;

    QString lock_path(const QString& serial) const {
        return folder_path + "/" + support::unit_lock_name(serial);
    }

private slots:
    void init() {
        made = std::make_unique<QTemporaryDir>();
        QVERIFY(made->isValid());
        folder_path = made->path();
        QVERIFY(QFile::setPermissions(
            folder_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("VELANTO_UNIT_LOCK_DIR", folder_path.toUtf8());
    }

    void one_holder_at_a_time() {
        auto first = std::make_unique<support::UnitLock>("206D32A3524E");
        QVERIFY(first->try_lock());
        QVERIFY(first->descriptor() >= 0);
        support::UnitLock second("206D32A3524E");
        QVERIFY(!second.try_lock());
        QVERIFY(!second.could_not_be_made());
        QCOMPARE(second.holder_pid(), qint64(::getpid()));
        QVERIFY(support::UnitLock("3A7F21B04C19").try_lock()); // another unit's is apart

        first.reset();
        QVERIFY(second.try_lock());
        // Anyone may open the file to find the lock, whoever made it.
        QVERIFY(QFileInfo(lock_path("206D32A3524E")).permissions() & QFileDevice::ReadOther);
    }

    // Serials name units without regard to case: one lock, however the serial is typed.
    void one_unit_one_lock_in_any_case() {
        support::UnitLock lower("206d32a3524e");
        QVERIFY(lower.try_lock());
        QVERIFY(!support::UnitLock("206D32A3524E").try_lock());
        // A serial named by its digest, too.
        QCOMPARE(support::unit_lock_name("bench 0001"), support::unit_lock_name("BENCH 0001"));
    }

    // The holder notes who it is for those who find the unit busy; a note is believed only of
    // the process that holds the lock, and only a file of this user's with no other name is
    // ever written.
    void holder_notes_who_it_is() {
        auto first = std::make_unique<support::UnitLock>("206D32A3524E");
        QVERIFY(first->try_lock());
        QVERIFY(first->note_holder("cli"));
        QCOMPARE(QFile(lock_path("206D32A3524E")).size(),
                 qint64(QByteArray("cli ").size() + QByteArray::number(::getpid()).size() + 1));
        support::UnitLock second("206D32A3524E");
        QVERIFY(!second.try_lock());
        QCOMPARE(second.holder_note(), QString("cli"));

        // A note left by another process is not this holder's.
        first.reset();
        QFile note(lock_path("206D32A3524E"));
        QVERIFY(note.open(QIODevice::WriteOnly | QIODevice::Truncate));
        note.write("window 1\n");
        note.close();
        support::UnitLock third("206D32A3524E");
        QVERIFY(third.try_lock());
        support::UnitLock fourth("206D32A3524E");
        QVERIFY(!fourth.try_lock());
        QCOMPARE(fourth.holder_note(), QString());
    }

    void planted_hard_link_is_never_written() {
        const QString victim = folder_path + "/victim";
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious\n");
        file.close();
        QCOMPARE(::link(QFile::encodeName(victim).constData(),
                        QFile::encodeName(lock_path("206D32A3524E")).constData()),
                 0);
        support::UnitLock lock("206D32A3524E");
        QVERIFY(lock.try_lock());
        QVERIFY(!lock.note_holder("cli"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious\n"));
    }

    // Any serial gives a plain file name inside the folder.
    void serial_never_leaves_the_folder_data() {
        QTest::addColumn<QString>("serial");
        QTest::newRow("a path") << "../../etc/passwd";
        QTest::newRow("a quote and a blank") << "20\"6D 32";
        QTest::newRow("very long") << QString(200, 'A');
    }

    void serial_never_leaves_the_folder() {
        QFETCH(QString, serial);
        const QString name = support::unit_lock_name(serial);
        QVERIFY(!name.contains('/'));
        QVERIFY(name.size() < 100);
        support::UnitLock lock(serial);
        QVERIFY(lock.try_lock());
        QCOMPARE(QFileInfo(lock.path()).absolutePath(), QFileInfo(folder_path).absoluteFilePath());
        QVERIFY(support::unit_lock_name(serial) != support::unit_lock_name(serial + "x"));
    }

    // What another user may have planted under the lock's name, or a folder that others may
    // change under us: no lock is taken there (the callers then say so), nothing is created
    // or changed through it, and nothing blocks.
    void planted_traps_are_refused_data() {
        QTest::addColumn<QString>("trap");
        QTest::newRow("symbolic link to a file to be made") << "link";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder writable by all, not sticky") << "open folder";
    }

    void planted_traps_are_refused() {
        QFETCH(QString, trap);
        const QString path = lock_path("206D32A3524E");
        const QString target = folder_path + "/target";
        if (trap == "link") {
            QVERIFY(QFile::link(target, path));
        } else if (trap == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        } else {
            QCOMPARE(::chmod(QFile::encodeName(folder_path).constData(), 0777), 0);
        }
        support::UnitLock lock("206D32A3524E");
        QVERIFY(!lock.try_lock());
        QVERIFY(lock.could_not_be_made());
        QVERIFY(!QFile::exists(target));
        QVERIFY(trap != "open folder" || !QFile::exists(path));
    }

    // Without a folder of its own the lock lives in the system's shared lock folder, the same
    // for every user and every runtime directory.
    void shared_folder_is_the_same_whatever_the_runtime_directory() {
        qputenv("VELANTO_UNIT_LOCK_DIR", "");
        qputenv("XDG_RUNTIME_DIR", folder_path.toUtf8());
        const QString chosen = support::unit_lock_directory();
        QVERIFY2(chosen == "/run/lock" || chosen == "/tmp", qPrintable(chosen));
        qputenv("XDG_RUNTIME_DIR", "/nonexistent");
        QCOMPARE(support::unit_lock_directory(), chosen);
    }
};

QTEST_GUILESS_MAIN(TestUnitLock)
#include "test_unit_lock.moc"
