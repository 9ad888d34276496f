// velanto-mkimage's command line: each option reaches the generator, and a bad command
// line ends with exit code 2, the usage on stderr and no file.

#include "firmware_image.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test keeps column values in its tables by meta-type, so both structs must be declared before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(ImageGen::FirmwareOptions)
Q_DECLARE_METATYPE(ImageGen::OtpOptions)

namespace {

struct Run {
    // Stays -1 if the program did not start, crashed or ran out of time, which matches neither the
    // 0 nor the 2 that the tests expect.
    int exit_code = -1;
    QString error_output;
};

Run run_mkimage(const QStringList& arguments) {
    QProcess process;
    process.start(VELANTO_MKIMAGE, arguments);
    // waitForFinished also returns false when the program cannot be started. The returned Run then
    // has an empty error output.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened gives the same empty array as an empty file; the comparison with a
// generated image then fails.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The good command lines are checked against the generator called directly with the options they
// stand for. This tests how arguments are read, while the content of the images is left to the
// generator's own tests.
class TestMkimageCli : public QObject {
    Q_OBJECT

private slots:
    void firmwareOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ImageGen::FirmwareOptions>("options");

        QTest::newRow("defaults") << QStringList{} << ImageGen::FirmwareOptions{};

        ImageGen::FirmwareOptions product;
        // The type is given in hex with a prefix here and in decimal in the OTP test. Reserved
        // bytes are hex even without a prefix: 12 means 0x12.
        product.info.type = 0x2a;
        product.info.reserved = {0x12, 0x00, 0xAB};
        product.info.name = "KAL41";
        QTest::newRow("product and name")
            << QStringList{"--type", "0x2a", "--reserved", "12,0,ab", "--name", "KAL41"} << product;

        ImageGen::FirmwareOptions revision;
        revision.info.revision = "C3";
        // The option must change both places that hold the revision, the field and the "Tag" pair.
        // Setting the field alone leaves the pair as it was, so the loop changes it for the
        // expected image.
        for (auto& pair : revision.info.details)
            if (pair.first == "Tag")
                pair.second = "C3";
        QTest::newRow("revision with its tag") << QStringList{"--revision", "C3"} << revision;

        ImageGen::FirmwareOptions layout;
        layout.block_offset = 1949;
        layout.size = 4096;
        layout.change_byte_at = 10;
        QTest::newRow("layout") << QStringList{"--block-offset", "1949",          "--size",
                                               "4096",           "--change-byte", "10"}
                                << layout;

        ImageGen::FirmwareOptions no_block;
        // The value -1 must be taken as a number although it starts with a dash like an option.
        no_block.block_offset = -1;
        QTest::newRow("no block") << QStringList{"--block-offset", "-1"} << no_block;
    }
    void firmwareOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(ImageGen::FirmwareOptions, options);
        QTemporaryDir dir;
        const QString out = dir.filePath("image.bin");
        const Run run = run_mkimage(QStringList{"firmware", "--out", out} + arguments);
        // Checked before the file is read, so that a refused command line shows the tool's own
        // message.
        QVERIFY2(run.exit_code == 0, qPrintable(run.error_output));
        QVERIFY(read_file(out) == ImageGen::firmware_image(options));
    }

    void otpOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ImageGen::OtpOptions>("options");
        QTest::newRow("defaults") << QStringList{} << ImageGen::OtpOptions{};
        ImageGen::OtpOptions blank;
        blank.blank = true;
        QTest::newRow("blank") << QStringList{"--blank"} << blank;
        ImageGen::OtpOptions record;
        // 255 is the largest type that fits its byte; 256 is among the bad command lines. The
        // offset 0x1f0 is 496, the last at which all 16 bytes of the record fit.
        record.type = 255;
        record.reserved = {0, 0, 0};
        record.offset = 496;
        QTest::newRow("record") << QStringList{"--type",   "255",      "--reserved",
                                               "0x00,0,0", "--offset", "0x1f0"}
                                << record;
    }
    void otpOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(ImageGen::OtpOptions, options);
        QTemporaryDir dir;
        const QString out = dir.filePath("otp.bin");
        const Run run = run_mkimage(QStringList{"otp", "--out", out} + arguments);
        QVERIFY2(run.exit_code == 0, qPrintable(run.error_output));
        QCOMPARE(read_file(out), ImageGen::otp_block(options));
    }

    void badCommandLine_data() {
        QTest::addColumn<QStringList>("arguments"); // "OUT" stands for the output path
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"image", "--out", "OUT"};
        QTest::newRow("no output") << QStringList{"firmware", "--size", "100"};
        QTest::newRow("output without value") << QStringList{"firmware", "--out"};
        QTest::newRow("unknown option") << QStringList{"firmware", "--out", "OUT", "--x", "1"};
        QTest::newRow("size not a number")
            << QStringList{"firmware", "--out", "OUT", "--size", "9k"};
        // A size may not be negative, unlike the block offset, where -1 means no block.
        QTest::newRow("negative size") << QStringList{"firmware", "--out", "OUT", "--size", "-4"};
        QTest::newRow("type too large") << QStringList{"firmware", "--out", "OUT", "--type", "256"};
        QTest::newRow("two reserved bytes")
            << QStringList{"firmware", "--out", "OUT", "--reserved", "ff,ff"};
        QTest::newRow("reserved not hex")
            << QStringList{"otp", "--out", "OUT", "--reserved", "ff,zz,ff"};
        // Read as hex, 100 is 256 and does not fit a byte.
        QTest::newRow("reserved byte too large")
            << QStringList{"otp", "--out", "OUT", "--reserved", "ff,100,ff"};
        // With 100 bytes the last valid offset is 99.
        QTest::newRow("change beyond the end")
            << QStringList{"firmware", "--out", "OUT", "--size", "100", "--change-byte", "100"};
        QTest::newRow("firmware option for otp")
            << QStringList{"otp", "--out", "OUT", "--name", "X"};
        QTest::newRow("otp option for firmware")
            << QStringList{"firmware", "--out", "OUT", "--blank"};
        // The generator itself accepts 512 and leaves the record out; the command line must refuse
        // it.
        QTest::newRow("otp offset outside")
            << QStringList{"otp", "--out", "OUT", "--offset", "512"};
    }
    void badCommandLine() {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString out = dir.filePath("out.bin");
        // The anchors limit the replacement to arguments that are exactly OUT. Rows without it
        // still run, and the path must not exist afterwards either.
        arguments.replaceInStrings(QRegularExpression("^OUT$"), out);
        const Run run = run_mkimage(arguments);
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.error_output.contains("usage:"), qPrintable(run.error_output));
        // A mistake anywhere in the line must be found before the output file is created.
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestMkimageCli)
#include "test_mkimage_cli.moc"
