// The image generator: what each option changes in a firmware image or an OTP block.

#include "firmware_image.h"
#include "info_block_reader.h"

#include <QtTest>
#include <algorithm>

using namespace TestImage;
using ImageGen::FirmwareOptions;
using ImageGen::OtpOptions;

namespace {

// First and one-past-last offsets at which two equally long arrays differ; (-1, -1) if equal.
QPair<int, int> differing_range(const QByteArray& a, const QByteArray& b) {
    // Only the common length is compared, so callers check the sizes as well. Differences at 3 and
    // 7 give (3, 8); the bytes between them may be equal.
    int first = -1, last = -1;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            if (first < 0)
                first = i;
            last = i + 1;
        }
    }
    return {first, last};
}

} // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which Qt Test
// then runs once for each row. QFETCH must name a column exactly and use its type.
class TestImageGen : public QObject {
    Q_OBJECT

private slots:
    void infoBlockFieldsAreNulPadded() {
        const QByteArray block = ImageGen::info_block({});
        // The head of 72 bytes holds the begin marker, four more bytes, the name at 8 and the
        // revision at 40. Nine pairs of 64 bytes and the end marker of 4 make 652.
        QCOMPARE(block.size(), 72 + 9 * 64 + 4);
        QCOMPARE(block.left(4), begin_marker);
        QCOMPARE(block.right(4), end_marker);
        // The five letters and 27 NULs make up the field of 32 bytes. Comparing the padding too
        // catches leftover bytes behind the text.
        QCOMPARE(block.mid(8, 32), QByteArray("KAL40") + QByteArray(27, '\0'));
        QCOMPARE(block.mid(40, 32), QByteArray("C2") + QByteArray(30, '\0'));

        // A new InfoBlock already has its nine default pairs, so they are cleared first. Head and
        // end marker remain: 72 + 4 = 76.
        ImageGen::InfoBlock empty;
        empty.details.clear();
        QCOMPARE(ImageGen::info_block(empty).size(), 76);
    }

    void longTextFillsTheFieldWithoutNul_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<QString>("stored");
        // 31 characters leave room for one NUL. 32 fill the field and leave none, and of 40 only
        // the first 32 are stored.
        QTest::newRow("31 characters") << QString(31, 'N') << true << QString(31, 'N');
        QTest::newRow("32 characters") << QString(32, 'N') << false << QString(32, 'N');
        QTest::newRow("40 characters") << QString(40, 'N') << false << QString(32, 'N');
        QTest::newRow("empty") << QString() << true << QString("");
    }
    void longTextFillsTheFieldWithoutNul() {
        QFETCH(QString, name);
        QFETCH(bool, terminated);
        QFETCH(QString, stored);
        ImageGen::InfoBlock info;
        info.name = name;
        const QByteArray block = ImageGen::info_block(info);
        QCOMPARE(block.size(), 72 + 9 * 64 + 4); // the revision stays where it was
        const TextField field = text_field(block, 8);
        QCOMPARE(field.terminated, terminated);
        QCOMPARE(field.text, stored);
        // The revision follows directly behind the name, so a name written past its 32 bytes would
        // show up here.
        QCOMPARE(text_field(block, 40).text, QString("C2"));
    }

    void defaultImageIsDeterministicWithOneBlock() {
        const QByteArray image = ImageGen::firmware_image();
        // A second call must give the same bytes; content that depended on time or on an unseeded
        // random source would fail.
        QCOMPARE(image, ImageGen::firmware_image());
        QCOMPARE(image.size(), 402612);
        QCOMPARE(image.count(begin_marker), 1);
        QCOMPARE(image.count(end_marker), 1);
        QCOMPARE(image.count(otp_marker), 0);
        // 652 bytes reach from the begin marker at 428 through the end marker at 1076, whose four
        // bytes end at 1080.
        QCOMPARE(image.mid(428, 652), ImageGen::info_block({}));
    }

    void blockFieldsChangeOnlyTheBlock_data() {
        QTest::addColumn<int>("field");
        QTest::newRow("revision") << 0;
        QTest::newRow("type") << 1;
        QTest::newRow("reserved") << 2;
        QTest::newRow("name") << 3;
        QTest::newRow("detail value") << 4;
    }
    void blockFieldsChangeOnlyTheBlock() {
        QFETCH(int, field);
        FirmwareOptions options;
        // The numbers are those of the rows above; a new row needs a case here, or it compares two
        // equal images and fails.
        switch (field) {
        case 0:
            options.info.revision = "C3";
            break;
        case 1:
            options.info.type = 5;
            break;
        case 2:
            options.info.reserved = {0x01, 0x02, 0x03};
            break;
        case 3:
            options.info.name = "KAL41";
            break;
        case 4:
            options.info.details.back().second = "gcc 10";
            break;
        }
        const QByteArray base = ImageGen::firmware_image();
        const QByteArray changed = ImageGen::firmware_image(options);
        QCOMPARE(changed.size(), base.size());
        const auto [first, last] = differing_range(base, changed);
        // An option without effect gives (-1, -1) and fails here. The end is exclusive, so 1076
        // below means that the last changed byte may be 1075 and the end marker stays intact.
        QVERIFY(first >= 428);
        QVERIFY(last <= 1076);
        QVERIFY(first < last);
    }

    void blockOffsetMovesTheBlock_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        // The end marker lies 648 bytes behind the begin marker.
        QTest::newRow("at 1948") << 1948 << 4096 << 1948 << 1948 + 648;
        // An odd offset shows that the block needs no alignment.
        QTest::newRow("at 1949") << 1949 << 4096 << 1949 << 1949 + 648;
        // The end marker would start at 428 + 648 = 1076, beyond the 1000 bytes, so only the begin
        // marker is found.
        QTest::newRow("cut by the size") << 428 << 1000 << 428 << -1;
        QTest::newRow("no block") << -1 << 4096 << -1 << -1;
        QTest::newRow("beyond the end") << 5000 << 4096 << -1 << -1;
    }
    void blockOffsetMovesTheBlock() {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(int, begin);
        QFETCH(int, end);
        FirmwareOptions options;
        options.block_offset = offset;
        options.size = size;
        const QByteArray image = ImageGen::firmware_image(options);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.indexOf(begin_marker), begin);
        QCOMPARE(image.indexOf(end_marker), end);
        // Around the block lies the same content as in an image without one.
        FirmwareOptions bare = options;
        bare.block_offset = -1;
        const auto [first, last] = differing_range(image, ImageGen::firmware_image(bare));
        // Without a begin marker the image must equal the bare one completely. Otherwise the
        // differences must stay within the 652 bytes of the block.
        if (begin < 0) {
            QCOMPARE(first, -1);
        } else {
            QVERIFY(first >= offset);
            QVERIFY(last <= offset + 652);
        }
    }

    void changeByteFlipsExactlyOneByte_data() {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("changes");
        QTest::newRow("first byte") << 0 << true;
        // 436 = 428 + 8 is the first character of the name.
        QTest::newRow("in the name") << 436 << true;
        QTest::newRow("last byte") << 402611 << true;
        // The last valid offset is 402611. The generator leaves the image unchanged for an offset
        // behind it, whereas the command line refuses one.
        QTest::newRow("beyond the end") << 402612 << false;
    }
    void changeByteFlipsExactlyOneByte() {
        QFETCH(int, at);
        QFETCH(bool, changes);
        FirmwareOptions options;
        options.change_byte_at = at;
        const QByteArray base = ImageGen::firmware_image();
        const QByteArray changed = ImageGen::firmware_image(options);
        QCOMPARE(changed.size(), base.size());
        const auto [first, last] = differing_range(base, changed);
        if (!changes) {
            QCOMPARE(first, -1);
            return;
        }
        QCOMPARE(first, at);
        QCOMPARE(last, at + 1);
        // All eight bits are inverted: the K of the name at 436, 0x4B, becomes 0xB4. The casts
        // bring both sides to an unsigned byte.
        QCOMPARE(quint8(changed[at]), quint8(base[at] ^ 0xFF));
    }

    void otpRecordSitsAtItsOffset_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("written"); // bytes of the record inside the block
        QTest::newRow("at 0") << 0 << 16;
        QTest::newRow("at 16") << 16 << 16;
        QTest::newRow("at 496, ending at the end") << 496 << 16;
        QTest::newRow("unaligned at 8") << 8 << 16;
        // Only 512 - 500 = 12 bytes fit; the last four bytes of the payload are dropped and the
        // block does not grow.
        QTest::newRow("at 500, cut") << 500 << 12;
        QTest::newRow("outside") << 512 << 0;
    }
    void otpRecordSitsAtItsOffset() {
        QFETCH(int, offset);
        QFETCH(int, written);
        OtpOptions options;
        options.offset = offset;
        options.type = 0x2a;
        options.reserved = {0x10, 0x20, 0x30};
        options.payload = {1, 2, 3, 4, 5, 6, 7, 8};
        const QByteArray block = ImageGen::otp_block(options);
        QCOMPARE(block.size(), 512);

        QByteArray expected(512, char(0xFF));
        // Marker, type, three reserved bytes and eight payload bytes: 4 + 1 + 3 + 8 = 16.
        const QByteArray record = otp_marker + QByteArray("\x2a\x10\x20\x30", 4) +
                                  QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        // Replaces as many bytes as it inserts, so the size stays 512. With offset 512 and nothing
        // written it changes nothing.
        expected.replace(offset, written, record.left(written));
        QCOMPARE(block, expected);
    }

    void otpDefaultsAndBlank() {
        const QByteArray block = ImageGen::otp_block();
        // By default the record lies at offset 0 with a payload of zeros, which differs from the
        // 0xFF of the unwritten rest.
        QCOMPARE(block.left(16), otp_marker + QByteArray("\x03\xFF\xFF\xFF", 4) + QByteArray(8, 0));
        QCOMPARE(block.mid(16), QByteArray(496, char(0xFF)));

        OtpOptions blank;
        blank.blank = true;
        QCOMPARE(ImageGen::otp_block(blank), QByteArray(512, char(0xFF)));
    }
};

QTEST_GUILESS_MAIN(TestImageGen)
#include "test_imagegen.moc"
