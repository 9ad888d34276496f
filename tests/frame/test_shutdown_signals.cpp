/*
 * Compares this process's open sockets before and after the signal set-up to find the ones it
 * adds, then has a child shell list its own descriptors, where none of the added ones may appear.
 */
#include "shutdown_signals.h"

#include <QtTest>

// The descriptors behind the termination signals stay in this process.
class TestShutdownSignals : public QObject {
    Q_OBJECT
private slots:
    void children_do_not_inherit_the_signal_sockets();

private:
    // The sockets among the descriptors listed in fd_dir, e.g. "socket:[1234]".
    static QStringList open_sockets(const QString& fd_dir);
};

QStringList TestShutdownSignals::open_sockets(const QString& fd_dir) {
    QStringList sockets;
    // A link to a socket has no file behind it, so QDir::System is needed to list it. Qt makes its
    // target an absolute path, such as /proc/self/fd/socket:[1234], of which the last part is
    // kept.
    for (const QFileInfo& fd : QDir(fd_dir).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget().section('/', -1);
        if (target.startsWith("socket:")) {
            sockets << target;
        }
    }
    return sockets;
}

void TestShutdownSignals::children_do_not_inherit_the_signal_sockets() {
    const QStringList before = open_sockets("/proc/self/fd");
    quit_event_loop_on_termination_signals();
    QStringList added = open_sockets("/proc/self/fd");
    for (const QString& socket : before) {
        added.removeOne(socket);
    }
    QCOMPARE(added.size(), 2);

    QProcess child;
    child.start("/bin/sh", {"-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done"});
    QVERIFY(child.waitForFinished(10000));
    const QString inherited = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& socket : added) {
        // The closing bracket in the name keeps socket:[123] from matching socket:[1234].
        QVERIFY2(!inherited.contains(socket), qPrintable(socket));
    }
}

QTEST_GUILESS_MAIN(TestShutdownSignals)
#include "test_shutdown_signals.moc"
