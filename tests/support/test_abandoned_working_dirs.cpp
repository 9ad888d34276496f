#include "files.h"
#include "working_dir_owner.h"

#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Which working directories a start removes: those whose owner file nobody holds locked, of
// this user, and nothing that only looks like one.
class TestAbandonedWorkingDirs : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> temp;    // stands for the system's temporary directory
    std::unique_ptr<QTemporaryDir> outside; // a place beside it
    std::vector<int> held;                  // owner files locked by "running" owners

    QString in_temp(const QString& name) const { return temp->filePath(name); }

    static bool write(const QString& path, const QByteArray& bytes = "x") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A directory as an owner leaves it: its owner file, a working file, and a link that
    // points out of it (never followed by the removal).
    bool make_dir(const QString& path, bool with_owner_file = true) {
        return QDir().mkpath(path) && (!with_owner_file || write(path + "/owner.lock")) &&
               write(path + "/firmware.bin") &&
               QFile::link(outside->filePath("precious"), path + "/link-out");
    }

    // The owner runs: it holds the lock on an open file description of its own.
    bool hold_lock(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            return false;
        }
        held.push_back(fd);
        return true;
    }

private slots:
    void init() {
        temp = std::make_unique<QTemporaryDir>();
        outside = std::make_unique<QTemporaryDir>();
        QVERIFY(temp->isValid() && outside->isValid());
        QVERIFY(write(outside->filePath("precious")));
    }

    void cleanup() {
        for (const int fd : held) {
            ::close(fd);
        }
        held.clear();
        temp.reset();
        outside.reset();
    }

    void only_the_directories_of_ended_owners_go_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("owner has ended") << "ended" << true;
        QTest::newRow("owner runs") << "running" << false;
        QTest::newRow("made, not yet claimed") << "unclaimed" << false;
        QTest::newRow("being claimed") << "claiming" << false;
        QTest::newRow("symbolic link to an ended owner's") << "link" << false;
        QTest::newRow("owner file is a symbolic link") << "owner link" << false;
        QTest::newRow("a file of that name") << "file" << false;
        QTest::newRow("name of five characters") << "short name" << false;
        QTest::newRow("the caller's own, unlocked") << "own" << false;
        QTest::newRow("another user's") << "other user" << false;
    }

    void only_the_directories_of_ended_owners_go() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QString path = in_temp("upgrade_Ab3dE9");
        QString keep = in_temp("upgrade_Keep00");
        if (kind == "ended" || kind == "own") {
            QVERIFY(make_dir(path));
            if (kind == "own") {
                keep = path;
            }
        } else if (kind == "running") {
            QVERIFY(make_dir(path));
            QVERIFY(hold_lock(path + "/owner.lock"));
        } else if (kind == "unclaimed") {
            QVERIFY(make_dir(path, false));
        } else if (kind == "claiming") {
            QVERIFY(make_dir(path, false));
            QVERIFY(write(path + "/owner.lock.new"));
            QVERIFY(hold_lock(path + "/owner.lock.new"));
        } else if (kind == "link") {
            const QString target = outside->filePath("upgrade_Target");
            QVERIFY(make_dir(target));
            QVERIFY(QFile::link(target, path));
        } else if (kind == "owner link") {
            QVERIFY(make_dir(path, false));
            QVERIFY(QFile::link(outside->filePath("precious"), path + "/owner.lock"));
        } else if (kind == "file") {
            QVERIFY(write(path));
        } else if (kind == "short name") {
            path = in_temp("upgrade_Ab3dE");
            QVERIFY(make_dir(path));
        } else if (kind == "other user") {
            if (::geteuid() != 0) {
                QSKIP("only root can give a directory to another user");
            }
            QVERIFY(make_dir(path));
            for (const QString& owned : {path, path + "/owner.lock"}) {
                QCOMPARE(::lchown(QFile::encodeName(owned).constData(), 65534, 65534), 0);
            }
        }

        const QStringList gone = Files::remove_abandoned_working_dirs(temp->path(), keep);
        QCOMPARE(gone, removed ? QStringList{path} : QStringList());
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        // Nothing outside is ever touched, through a link or otherwise.
        QVERIFY(QFileInfo::exists(outside->filePath("precious")));
        if (kind == "link") {
            QVERIFY(QFileInfo::exists(outside->filePath("upgrade_Target/owner.lock")));
        }
    }

    // The working directory of this process: claimed, so no other start takes it for
    // abandoned, and its owner file is not handed on to the programs it runs.
    void own_working_directory_is_claimed() {
        QVERIFY(Files::external_dir.isValid());
        const QString lock = Files::external_dir.path() + "/owner.lock";
        QVERIFY(QFileInfo(lock).isFile());
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
        ::close(fd);
        QVERIFY(!QFileInfo::exists(Files::external_dir.path() + "/owner.lock.new"));
        QVERIFY(Files::remove_abandoned_working_dirs(QDir::tempPath(), Files::external_dir.path())
                    .indexOf(Files::external_dir.path()) < 0);
        QVERIFY(QFileInfo::exists(Files::external_dir.path()));
    }
};

QTEST_GUILESS_MAIN(TestAbandonedWorkingDirs)
#include "test_abandoned_working_dirs.moc"
