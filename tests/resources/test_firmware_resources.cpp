// The firmware images in the resources: the raw image's layout and information block,
// and the DfuSe file packed from it.

#include "firmware_image.h"
#include "info_block_reader.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <set>

using namespace TestImage;

namespace {

// Ends the whole program when the resource cannot be opened, so callers may take the result as the
// file's content without checking for an empty array.
QByteArray resource(const QString& name) {
    QFile file(":resources/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("resource %s is missing", qPrintable(name));
    return file.readAll();
}

// Does no bounds check: at + 2 must not exceed the size. The DFU test compares the file size
// before it reads any field.
quint16 le16(const QByteArray& data, int at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

// The CRC of the DFU suffix: CRC-32 (reflected 0xEDB88320), start 0xFFFFFFFF, no final XOR.
quint32 dfu_crc(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFF;
    for (char c : data) {
        crc ^= quint8(c);
        // The mask 0u - (crc & 1) is 0xFFFFFFFF when the low bit is set and 0 otherwise, so the
        // polynomial is applied for set bits only, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return crc;
}

// The address of the image's first byte. The vector test turns file offsets into addresses with
// it, and the DFU test expects it in the element header.
constexpr quint32 flash_base = 0x08000000;

} // namespace

// The begin marker's offset 428 and the end marker's offset 1076, checked in the first test,
// return as plain numbers in the vector table and padding tests. Moving the block means changing
// them all together.
class TestFirmwareResources : public QObject {
    Q_OBJECT

private slots:
    void rawImageCarriesTheInformationBlock() {
        const QByteArray image = resource("firmware.bin");
        QCOMPARE(image.size(), 402612);

        const Block block = read_block(image);
        QCOMPARE(block.begin, 428);
        QCOMPARE(block.end, 1076);
        // 72 bytes of markers, product, name and revision come before the pairs of 64 bytes each:
        // 1076 - 428 - 72 = 576 = 9 * 64.
        QCOMPARE((block.end - block.begin - 72) % 64, 0);
        QCOMPARE(block.product, QByteArray("\x03\xFF\xFF\xFF", 4));
        QVERIFY(block.name.terminated);
        QCOMPARE(block.name.text, QString("KAL40"));
        QVERIFY(block.revision.terminated);
        QCOMPARE(block.revision.text, QString("C2"));

        QCOMPARE(int(block.pairs.size()), 9);
        // A set drops duplicates, so nine keys in it prove that no key occurs twice among the nine
        // pairs.
        std::set<QString> keys;
        for (const auto& [key, value] : block.pairs) {
            QVERIFY2(key.terminated && !key.text.isEmpty(), qPrintable(key.text));
            QVERIFY2(value.terminated && !value.text.isEmpty(), qPrintable(value.text));
            keys.insert(key.text);
        }
        QCOMPARE(int(keys.size()), 9);
        // The revision is stored twice, in its own field and as the value of the pair "Tag"; both
        // must say the same.
        const auto tag = std::find_if(block.pairs.begin(), block.pairs.end(),
                                      [](const auto& pair) { return pair.first.text == "Tag"; });
        QVERIFY(tag != block.pairs.end());
        QCOMPARE(tag->second.text, block.revision.text);
    }

    // The decoders take the first occurrence of a marker in the whole file.
    void markersOccurOnlyInTheBlock() {
        const QByteArray image = resource("firmware.bin");
        QCOMPARE(image.count(begin_marker), 1);
        QCOMPARE(image.count(end_marker), 1);
        QCOMPARE(image.count(otp_marker), 0);
    }

    void rawImageStartsWithAVectorTable() {
        const QByteArray image = resource("firmware.bin");
        const quint32 stack_pointer = le32(image, 0);
        // The first word of a Cortex-M vector table is the initial stack pointer. The mask keeps
        // its upper half, so 0x20020000 to 0x2002FFFF pass.
        QCOMPARE(stack_pointer & 0xFFFF0000, quint32(0x20020000));
        const quint32 image_end = flash_base + quint32(image.size());
        // The table fills the space before the block: 428 / 4 = 107 words, of which entry 0 is the
        // stack pointer. Entry 1 is the reset vector and may not be zero like a reserved slot.
        for (int entry = 1; entry < 428 / 4; ++entry) {
            const quint32 vector = le32(image, entry * 4);
            if (vector == 0 && entry != 1)
                continue; // reserved slot
            QVERIFY2(vector & 1, qPrintable(QString("entry %1 is not a Thumb address").arg(entry)));
            // Each handler must lie behind the end marker's offset and before the end of the
            // image, 0x08000000 + 402612 = 0x080624B4.
            QVERIFY2(vector > flash_base + 1076 && vector < image_end,
                     qPrintable(QString("entry %1 = 0x%2").arg(entry).arg(vector, 8, 16)));
        }
    }

    void codeAfterTheBlockIsNoPadding() {
        const QByteArray code = resource("firmware.bin").mid(1076);
        int longest_run = 0;
        for (int i = 0, run = 0; i < code.size(); ++i) {
            // Counts equal neighbours: the bytes A A B give runs of 1, 2 and 1. The test on i
            // keeps the first byte from being compared with one before the array.
            run = (i > 0 && code[i] == code[i - 1]) ? run + 1 : 1;
            longest_run = std::max(longest_run, run);
        }
        QVERIFY2(longest_run < 16, qPrintable(QString::number(longest_run)));
    }

    void rawImageIsTheGeneratorsDefault() {
        // Compares every byte with a freshly generated image, so a change to the generator's
        // defaults needs a new firmware.bin as well.
        QCOMPARE(resource("firmware.bin"), ImageGen::firmware_image());
    }

    void dfuFileHoldsTheRawImageAtTheFlashStart() {
        const QByteArray dfu = resource("firmware.dfu");
        const QByteArray bin = resource("firmware.bin");
        constexpr int prefix_size = 11, target_prefix_size = 274, element_header_size = 8,
                      suffix_size = 16;
        // 11 + 274 + 8 + 402612 + 16 = 402921 bytes. This comes first because the checks below
        // read at fixed offsets.
        QCOMPARE(dfu.size(),
                 prefix_size + target_prefix_size + element_header_size + bin.size() + suffix_size);

        // DfuSe prefix: signature, version, image size, number of targets.
        QCOMPARE(dfu.left(5), QByteArray("DfuSe"));
        QCOMPARE(int(quint8(dfu[5])), 1);
        QCOMPARE(le32(dfu, 6), quint32(dfu.size()));
        QCOMPARE(int(quint8(dfu[10])), 1);

        // Target prefix: signature, alternate setting, named flag, name, size, elements.
        const int target = prefix_size;
        QCOMPARE(dfu.mid(target, 6), QByteArray("Target"));
        QCOMPARE(int(quint8(dfu[target + 6])), 0);
        // The size counts what follows the target prefix, 8 + 402612 = 402620 bytes, and not the
        // prefix itself.
        QCOMPARE(le32(dfu, target + 266), quint32(element_header_size + bin.size()));
        QCOMPARE(le32(dfu, target + 270), quint32(1));

        // The one element: address, size, data.
        const int element = target + target_prefix_size;
        QCOMPARE(le32(dfu, element), flash_base);
        QCOMPARE(le32(dfu, element + 4), quint32(bin.size()));
        QVERIFY(dfu.mid(element + element_header_size, bin.size()) == bin);

        // Suffix: device, product, vendor, DFU version, signature, length, CRC.
        const int suffix = dfu.size() - suffix_size;
        QCOMPARE(le16(dfu, suffix + 2), quint16(0xDF11));
        QCOMPARE(le16(dfu, suffix + 4), quint16(0x0483));
        QCOMPARE(le16(dfu, suffix + 6), quint16(0x011A));
        QCOMPARE(dfu.mid(suffix + 8, 3), QByteArray("UFD"));
        QCOMPARE(int(quint8(dfu[suffix + 11])), suffix_size);
        // The CRC covers everything before its own four bytes, including the first twelve bytes of
        // the suffix.
        QCOMPARE(le32(dfu, suffix + 12), dfu_crc(dfu.left(dfu.size() - 4)));
    }

    void dfuSuffixToolAcceptsTheFile() {
        const QString dfu_suffix = QStandardPaths::findExecutable("dfu-suffix");
        QVERIFY2(!dfu_suffix.isEmpty(), "dfu-suffix (package dfu-util) is not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("firmware.dfu");
        // The tool is a separate process and cannot open a Qt resource path, so it gets a real
        // file.
        QVERIFY(QFile::copy(":resources/firmware.dfu", path));

        QProcess process;
        // Error messages land in the same output, so a failed check below prints them too.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(dfu_suffix, {"-c", path});
        QVERIFY(process.waitForFinished(10000));
        const QString output = QString::fromUtf8(process.readAll());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains("Product ID:\t0xDF11"), qPrintable(output));
        QVERIFY2(output.contains("Vendor ID:\t0x0483"), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareResources)
#include "test_firmware_resources.moc"
