// The bundled dfu-util runs from any directory with the bundled libusb beside it, as the
// application extracts them, without help from the library search path.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestBundledDfuUtil : public QObject {
    Q_OBJECT

private slots:
    void runsWithTheLibraryBesideIt() {
#ifdef Q_OS_MACOS
        const QString library = "libusb-1.0.0.dylib";
#else
        const QString library = "libusb-1.0.so.0";
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tool_dir = QDir(dir.path()).canonicalPath();
        const QString tool = tool_dir + "/dfu-util";
        QVERIFY(QFile::copy(":resources/dfu-util", tool));
        QVERIFY(QFile::copy(":resources/" + library, tool_dir + "/" + library));
        QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner));

        QProcess process;
        process.setWorkingDirectory(tool_dir);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", "");
        environment.insert("DYLD_LIBRARY_PATH", "");
        environment.insert("LD_DEBUG", "libs"); // the dynamic loader reports on stderr
        process.setProcessEnvironment(environment);
        process.start("./dfu-util", {"-V"});
        QVERIFY(process.waitForFinished(10000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const QString loader = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        QCOMPARE(output.section('\n', 0, 0), QString("dfu-util " VELANTO_DFU_UTIL_VERSION));
#ifndef Q_OS_MACOS
        // The system's libusb would do as well; only the loader tells which one it took.
        QStringList loaded;
        auto inits = QRegularExpression("calling init: (\\S*libusb\\S*)").globalMatch(loader);
        while (inits.hasNext())
            loaded << inits.next().captured(1);
        QVERIFY2(!loaded.isEmpty(), qPrintable(loader));
        for (const QString& path : loaded)
            QCOMPARE(path, tool_dir + "/" + library);
#else
        Q_UNUSED(loader)
#endif
    }
};

QTEST_GUILESS_MAIN(TestBundledDfuUtil)
#include "test_bundled_dfu_util.moc"
