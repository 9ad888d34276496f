// Which kind of install a program belongs to, decided from a staged system root: the package
// puts the program into /usr/bin and its udev rule where udev reads the rules of packages.

#include "install_kind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using support::InstallKind;

Q_DECLARE_METATYPE(InstallKind)

class TestInstallKind : public QObject {
    Q_OBJECT

private slots:
    void staged_roots_data();
    void staged_roots();
    void this_test_runs_from_its_build_tree();
};

void TestInstallKind::staged_roots_data() {
    QTest::addColumn<QString>("program_dir"); // under the root
    QTest::addColumn<QString>("rule_dir");    // under the root; empty: no rule
    QTest::addColumn<bool>("merged_usr");     // bin is a link to usr/bin
    QTest::addColumn<InstallKind>("kind");

    QTest::newRow("package, rule in /usr/lib")
        << "usr/bin"
        << "usr/lib/udev/rules.d" << false << InstallKind::packaged;
    QTest::newRow("package, rule in /lib") << "usr/bin"
                                           << "lib/udev/rules.d" << false << InstallKind::packaged;
    QTest::newRow("started as /bin on a merged /usr")
        << "bin"
        << "usr/lib/udev/rules.d" << true << InstallKind::packaged;
    // The source tree's script installs the rule into /etc: a program in /usr/bin without
    // the package's rule is not the package's.
    QTest::newRow("rule from the script only")
        << "usr/bin"
        << "etc/udev/rules.d" << false << InstallKind::source_tree;
    QTest::newRow("no rule") << "usr/bin"
                             << "" << false << InstallKind::source_tree;
    QTest::newRow("installed into /usr/local")
        << "usr/local/bin"
        << "usr/lib/udev/rules.d" << false << InstallKind::source_tree;
    QTest::newRow("build folder") << "home/me/velanto/build/software/frame"
                                  << "usr/lib/udev/rules.d" << false << InstallKind::source_tree;
}

void TestInstallKind::staged_roots() {
    QFETCH(QString, program_dir);
    QFETCH(QString, rule_dir);
    QFETCH(bool, merged_usr);
    QFETCH(InstallKind, kind);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir system(root.path());
    QVERIFY(system.mkpath("usr/bin"));
    if (merged_usr) {
        QVERIFY(QFile::link("usr/bin", system.filePath("bin")));
    }
    QVERIFY(system.mkpath(program_dir));
    if (!rule_dir.isEmpty()) {
        QVERIFY(system.mkpath(rule_dir));
        QFile rule(system.filePath(rule_dir + "/70-velanto-dfu.rules"));
        QVERIFY(rule.open(QIODevice::WriteOnly));
    }
    QCOMPARE(support::install_kind(system.filePath(program_dir), root.path()), kind);
}

void TestInstallKind::this_test_runs_from_its_build_tree() {
    QCOMPARE(support::install_kind(), InstallKind::source_tree);
}

QTEST_GUILESS_MAIN(TestInstallKind)
#include "test_install_kind.moc"
