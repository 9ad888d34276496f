/*
 * Checks how a firmware information block is found and decoded in raw image bytes, and how the
 * result is written as text. The data slots assemble fields into blocks and blocks into images,
 * mostly with one deviation per row, and the test slots compare the decoded values. Log lines are
 * compared as well, because a rejected image may or may not leave a debug line depending on the
 * reason. Null and empty strings are told apart throughout, since they stand for different
 * outcomes.
 */
#include "block_builder.h"
#include "fw_info.h"
#include "log_capture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <climits>

using block_builder::fw_block;
using block_builder::FwBlock;
using block_builder::image;
using block_builder::le32;
using block_builder::text_field;
using block_builder::unterminated_field;

// Lets FW_Info be a column type in addColumn and QFETCH. It has to stand at global scope and ahead
// of its first use.
Q_DECLARE_METATYPE(Device::FW_Info)

namespace {

using FieldPair = std::pair<QByteArray, QByteArray>;

// Gives 64 bytes, two fields of 32. A text may have 31 characters at most: text_field cuts at 32
// bytes, so a longer one would lose its NUL.
FieldPair field_pair(const QByteArray& key, const QByteArray& value) {
    return {text_field(key), text_field(value)};
}

// Product, name and revision keep the defaults of FwBlock: code 3, "KAL40" and "C2".
FwBlock with_details(std::vector<FieldPair> details) {
    FwBlock block;
    block.details = std::move(details);
    return block;
}

// Details flattened as key, value, key, value...
QStringList flat(const std::vector<std::pair<QString, QString>>& details) {
    // A string list can be a test column without a metatype declaration, and QCOMPARE names the
    // first differing item. The pairs {a, 1} and {b, 2} become a, 1, b, 2.
    QStringList out;
    for (const auto& [key, value] : details) {
        out << key << value;
    }
    return out;
}

// There is no line break at the end, because each detail line begins with its own. Without details
// the text stops right after the colon.
const QString kal40_header = "FW info:\n"
                             "  Type: ProductInfo: MORV (3)\n"
                             "  Name: KAL40\n"
                             "  Rev.: C2\n"
                             "  Details:";

} // namespace

// QtTest matches slots by name: a slot ending in _data fills the table, and the slot without that
// ending runs once per row.
class TestFwInfo : public QObject {
    Q_OBJECT
private slots:
    void local_strlen_data();
    void local_strlen();
    void get_string_data();
    void get_string();
    void decode_data();
    void decode();
    void worked_example();
    void text_form_data();
    void text_form();
    void stream_operator_writes_text_without_quotes();
    void file_and_data_overloads();
    void unreadable_file_gives_default();
};

// A field holds at most 31 characters plus the NUL. A full field without a NUL has the length -1,
// not 32.
void TestFwInfo::local_strlen_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << text_field("") << 0;
    QTest::newRow("one character") << text_field("a") << 1;
    QTest::newRow("bytes after NUL ignored") << text_field("abcde", 'z') << 5;
    QTest::newRow("31 characters") << text_field(QByteArray(31, 'n')) << 31;
    QTest::newRow("32 characters, no NUL") << unterminated_field() << -1;
}

void TestFwInfo::local_strlen() {
    QFETCH(QByteArray, field);
    QFETCH(int, length);
    // local_strlen receives a bare pointer, so the field must really have 32 bytes. QByteArray
    // keeps a NUL of its own behind them; a scan going one byte too far would find it and return
    // 32 where -1 is expected.
    QCOMPARE(field.size(), 32);
    QCOMPARE(Device::local_strlen(field.constData()), length);
}

// The null column is needed because a null QString compares equal to an empty one. Null is
// expected where 32 bytes are present without a NUL, and an empty text where the position lies
// outside the data.
void TestFwInfo::get_string_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("null");

    const QByteArray fields = text_field("first") + text_field("second", 'q');
    QTest::newRow("first field") << fields << 0 << "first" << false;
    QTest::newRow("second field") << fields << 32 << "second" << false;
    // The position need not be the start of a field: reading "first" from its third byte gives
    // "rst".
    QTest::newRow("inside a field") << fields << 2 << "rst" << false;
    QTest::newRow("empty field") << text_field("") << 0 << "" << false;
    QTest::newRow("31 characters")
        << text_field(QByteArray(31, 'n')) << 0 << QString(31, 'n') << false;
    QTest::newRow("32 bytes without NUL") << unterminated_field() << 0 << QString() << true;
    // Bytes 1 to 32 are all present and hold no NUL, so the result is null even though 7 more
    // bytes follow.
    QTest::newRow("32 bytes without NUL before the end")
        << QByteArray(40, 'X') << 1 << QString() << true;
    QTest::newRow("UTF-8") << text_field("Kal-40 \xc3\xa9") << 0 << QString::fromUtf8("Kal-40 é")
                           << false;

    // The data are views into a backing whose text goes on beyond both ends of the view.
    static const QByteArray backing = QByteArray(32, 'H') + "xxabc" + text_field("HIDDEN");
    // The view does not copy, and its rows are used after this function has returned, so the
    // backing is static. The view is "xxabc", with an 'H' just before it and "HIDDEN" just after.
    const QByteArray xxabc = block_builder::view(backing, 32, 5);
    // The length is passed explicitly, since the constructor would otherwise stop at the NUL and
    // drop the last byte.
    QTest::newRow("cut field with NUL") << QByteArray("ab\0c", 4) << 0 << "ab" << false;
    // With fewer than 32 bytes left, the end of the data ends the text, so a missing NUL does not
    // make the result null. Reading past the view would give "abcHIDDEN".
    QTest::newRow("cut field without NUL") << xxabc << 2 << "abc" << false;
    QTest::newRow("last byte") << xxabc << 4 << "c" << false;
    QTest::newRow("pos at end") << xxabc << 5 << "" << false;
    QTest::newRow("pos beyond end") << xxabc << 40 << "" << false;
    QTest::newRow("empty data") << QByteArray() << 0 << "" << false;
    QTest::newRow("negative pos") << xxabc << -1 << "" << false;
    // A field of 32 bytes from -20 would reach index 11 and so cover the whole view, yet a
    // negative position gives an empty text and not the part that overlaps.
    QTest::newRow("negative pos, field reaching into data") << xxabc << -20 << "" << false;
    QTest::newRow("most negative pos") << xxabc << INT_MIN << "" << false;
    // Adding the field size to INT_MAX overflows an int, so a bounds check written as pos + 32
    // would go wrong here.
    QTest::newRow("largest pos") << xxabc << INT_MAX << "" << false;
}

void TestFwInfo::get_string() {
    QFETCH(QByteArray, data);
    QFETCH(int, pos);
    QFETCH(QString, text);
    QFETCH(bool, null);
    const QString result = Device::get_string(data, pos);
    QCOMPARE(result, text);
    // QCOMPARE on the texts accepts null for empty, so this comparison is what separates the two.
    QCOMPARE(result.isNull(), null);
}

// The rows cover marker positions first, then the header fields, then the detail pairs. The
// expected messages are full log lines, compared character for character including the double
// spaces.
void TestFwInfo::decode_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("name_null");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<QStringList>("messages");

    const QString morv = "ProductInfo: MORV (3)";
    const QString none = "ProductInfo: invalid (0)";
    const QString no_name; // the default FW_Info has a null name

    // The begin marker and product take 4 bytes each, name and revision 32 each, which puts the
    // end marker at beg + 72. The bytes in between, index_end - index_beg - 72, must divide into
    // pairs of 64; here there are 0.
    QTest::newRow("end = beg + 72, no details") << image(0, fw_block({})) << true << morv << "KAL40"
                                                << false << "C2" << QStringList() << QStringList();
    // The data are exactly 76 bytes, so the end marker finishes on the last byte.
    QTest::newRow("block is the whole data") << fw_block({}) << true << morv << "KAL40" << false
                                             << "C2" << QStringList() << QStringList();
    // The end marker is at 100 + 72 + 64 = 236, which leaves 64 bytes, one pair.
    QTest::newRow("one pair, block at 100")
        << image(100, fw_block(with_details({field_pair("Tag", "C2")}))) << true << morv << "KAL40"
        << false << "C2" << QStringList{"Tag", "C2"} << QStringList();

    FwBlock gap;
    // 192 - 20 - 72 leaves 100 bytes, which is not a multiple of 64, so the block is rejected
    // although both markers and the header are intact.
    gap.before_end = QByteArray(100, block_builder::image_fill);
    QTest::newRow("end = beg + 72 + 100")
        << image(20, fw_block(gap)) << false << none << no_name << true << QString()
        << QStringList()
        << QStringList{"Debug: index_beg =  20 index_end =  192 nr_of_pair_bytes = 100"};

    // The block at 64 has its own end marker at 136, but the search takes the first one in the
    // data, at 0. That gives 0 - 64 - 72 = -136.
    QTest::newRow("end marker before begin marker")
        << block_builder::place(image(0, le32(block_builder::fw_end_marker)), 64, fw_block({}))
        << false << none << no_name << true << QString() << QStringList()
        << QStringList{"Debug: index_beg =  64 index_end =  0 nr_of_pair_bytes = -136"};

    // The revision field is left out, so the end marker follows after 4 + 4 + 32 = 40 bytes, 32
    // short of a full header.
    const QByteArray cut_header = le32(block_builder::fw_begin_marker) + block_builder::product(3) +
                                  text_field("KAL40") + le32(block_builder::fw_end_marker);
    QTest::newRow("end marker 40 bytes after begin")
        << image(0, cut_header) << false << none << no_name << true << QString() << QStringList()
        << QStringList{"Debug: index_beg =  0 index_end =  40 nr_of_pair_bytes = -32"};

    // The end marker is looked up and logged even when the begin marker is missing. No pair size
    // is logged, as it needs both positions.
    QTest::newRow("no begin marker")
        << image(50, le32(block_builder::fw_end_marker)) << false << none << no_name << true
        << QString() << QStringList() << QStringList{"Debug: index_beg =  -1 index_end =  50"};
    // Chopping 4 bytes removes exactly the end marker, and the filler that takes its place cannot
    // form another.
    QTest::newRow("no end marker")
        << image(10, fw_block({}).chopped(4)) << false << none << no_name << true << QString()
        << QStringList() << QStringList{"Debug: index_beg =  10 index_end =  -1"};
    QTest::newRow("empty data") << QByteArray() << false << none << no_name << true << QString()
                                << QStringList()
                                << QStringList{"Debug: index_beg =  -1 index_end =  -1"};

    // 1948 is the highest marker index accepted. A marker beyond it rejects the block without a
    // log line, unlike a missing one. Here the end marker, at 2021, is too high as well.
    QTest::newRow("begin marker at 1949")
        << image(1949, fw_block({}), 2100) << false << none << no_name << true << QString()
        << QStringList() << QStringList();
    // With the end marker at 0, the begin marker alone is out of range. The pair size would be
    // -2021, and since no message is expected, the range check has to come before the size check.
    QTest::newRow("begin marker at 1949 after an end marker")
        << block_builder::place(image(0, le32(block_builder::fw_end_marker)), 1949, fw_block({}))
        << false << none << no_name << true << QString() << QStringList() << QStringList();
    // The begin marker is at 1876 and the end marker on the last accepted index.
    QTest::newRow("end marker at 1948") << image(1948 - 72, fw_block({})) << true << morv << "KAL40"
                                        << false << "C2" << QStringList() << QStringList();
    // One byte further on, the begin marker at 1877 is still in range, so the end marker alone
    // causes the rejection.
    QTest::newRow("end marker at 1949")
        << image(1949 - 72, fw_block({})) << false << none << no_name << true << QString()
        << QStringList() << QStringList();

    FwBlock unterminated_name;
    // A name without a NUL comes out null but does not invalidate the block, and the revision is
    // still read from its own offset.
    unterminated_name.name = unterminated_field('N');
    QTest::newRow("name of 32 bytes without NUL")
        << image(0, fw_block(unterminated_name)) << true << morv << QString() << true << "C2"
        << QStringList() << QStringList();

    FwBlock long_name;
    long_name.name = text_field("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    QTest::newRow("31-character name")
        << image(0, fw_block(long_name)) << true << morv << "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"
        << false << "C2" << QStringList() << QStringList();

    FwBlock noisy;
    // Different filler follows the two NULs, so a text that ran past its end would show it.
    noisy.name = text_field("KAL40", 'z');
    noisy.revision = text_field("C2", char(0xA5));
    QTest::newRow("bytes after NUL ignored") << image(0, fw_block(noisy)) << true << morv << "KAL40"
                                             << false << "C2" << QStringList() << QStringList();

    FwBlock utf8;
    utf8.name = text_field("Kal-40 \xc3\xa9");
    QTest::newRow("UTF-8 name") << image(0, fw_block(utf8)) << true << morv
                                << QString::fromUtf8("Kal-40 é") << false << "C2" << QStringList()
                                << QStringList();

    FwBlock unknown_product;
    // Code 42 is 0x2a. The product turns into the unknown entry and shows its stored bytes, while
    // the block itself remains valid.
    unknown_product.product = block_builder::product(42);
    QTest::newRow("product without row is not checked here")
        << image(0, fw_block(unknown_product)) << true << "ProductInfo: unknown (254) [2a ff ff ff]"
        << "KAL40" << false << "C2" << QStringList() << QStringList();

    FwBlock reserved;
    // The first reserved byte is 0x00 instead of 0xFF. The product is still recognised, but its
    // text now appends the four stored bytes in storage order.
    reserved.product = block_builder::product(3, 0x00);
    QTest::newRow("reserved bytes kept")
        << image(0, fw_block(reserved)) << true << "ProductInfo: MORV (3) [03 00 ff ff]"
        << "KAL40" << false << "C2" << QStringList() << QStringList();

    // An empty key ends the list: the pairs d and e are dropped although they are complete, and
    // the block stays valid.
    QTest::newRow("five pairs, third key empty")
        << image(0, fw_block(with_details({field_pair("a", "1"), field_pair("b", "2"),
                                           field_pair("", "3"), field_pair("d", "4"),
                                           field_pair("e", "5")})))
        << true << morv << "KAL40" << false << "C2" << QStringList{"a", "1", "b", "2"}
        << QStringList();
    // An empty value ends the list too, and its key is not kept without it.
    QTest::newRow("second value empty")
        << image(0, fw_block(with_details(
                        {field_pair("a", "1"), field_pair("b", ""), field_pair("c", "3")})))
        << true << morv << "KAL40" << false << "C2" << QStringList{"a", "1"} << QStringList();
    // A key without a NUL reads as null and ends the list just as an empty one does.
    QTest::newRow("key without NUL")
        << image(0, fw_block(with_details(
                        {field_pair("a", "1"), {unterminated_field('K'), text_field("2")}})))
        << true << morv << "KAL40" << false << "C2" << QStringList{"a", "1"} << QStringList();
    // The fault is in the first pair, so no details remain, not even the intact pair b.
    QTest::newRow("value without NUL")
        << image(0, fw_block(with_details(
                        {{text_field("a"), unterminated_field('V')}, field_pair("b", "2")})))
        << true << morv << "KAL40" << false << "C2" << QStringList() << QStringList();
    QTest::newRow("31-character detail texts")
        << image(0, fw_block(with_details({field_pair(QByteArray(31, 'k'), QByteArray(31, 'v'))})))
        << true << morv << "KAL40" << false << "C2"
        << QStringList{QString(31, 'k'), QString(31, 'v')} << QStringList();

    // The first end marker counts, even inside a text field.
    QTest::newRow("end marker bytes inside a detail value")
        << image(0,
                 fw_block(with_details({field_pair("a", le32(block_builder::fw_end_marker) + "x"),
                                        field_pair("b", "2")})))
        << false << none << no_name << true << QString() << QStringList()
        << QStringList{"Debug: index_beg =  0 index_end =  104 nr_of_pair_bytes = 32"};

    // The first begin marker, at 0, and the first end marker, at 72, belong to the same block, so
    // the one at 600 has no influence.
    FwBlock second;
    second.name = text_field("SECOND");
    QTest::newRow("first of two blocks")
        << block_builder::place(image(0, fw_block({})), 600, fw_block(second)) << true << morv
        << "KAL40" << false << "C2" << QStringList() << QStringList();
}

void TestFwInfo::decode() {
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(QString, product);
    QFETCH(QString, name);
    QFETCH(bool, name_null);
    QFETCH(QString, revision);
    QFETCH(QStringList, details);
    QFETCH(QStringList, messages);

    // The capture must exist before the call to catch its messages. Rows with an empty list
    // thereby also check that nothing is logged.
    LogCapture log;
    const Device::FW_Info info = Device::make_FW_Info(data);
    QCOMPARE(info.valid, valid);
    QCOMPARE(QString(info.product), product);
    QCOMPARE(info.name, name);
    QCOMPARE(info.name.isNull(), name_null);
    QCOMPARE(info.revision, revision);
    QCOMPARE(flat(info.details), details);
    QCOMPARE(log.lines(), messages);
    // A rejected block must not leave values decoded halfway: product and revision are those of a
    // default object, and the revision is null rather than empty.
    if (!valid) {
        QVERIFY(info.product == Device::ProductInfo());
        QVERIFY(info.revision.isNull());
    }
}

// Decodes a block with nine pairs at an offset inside the image and compares the complete text.
void TestFwInfo::worked_example() {
    const std::vector<FieldPair> details = {
        field_pair("Date", "2023-05-04"),
        field_pair("Time", "14:31:07"),
        field_pair("Src main", "3f9a1c2e"),
        field_pair("Src boot", "77d0b5a1"),
        field_pair("Src hal", "0c4e9f12"),
        field_pair("Src usb", "a8b3d6e0"),
        field_pair("Src flash", "5e21f7c9"),
        field_pair("Tag", "C2"),
        field_pair("Toolchain", "arm-none-eabi-gcc 12.2.1"),
    };
    FwBlock block = with_details(details);
    // These are the same four bytes that product(3) gives, written out in storage order.
    block.product = QByteArray::fromHex("03ffffff");
    const QByteArray data = image(428, fw_block(block));
    // Checks the test image itself: 428 + 72 + 9 * 64 = 1076. It also shows that no earlier bytes
    // happen to form an end marker.
    QCOMPARE(data.indexOf(le32(block_builder::fw_end_marker)), 1076);

    LogCapture log;
    const Device::FW_Info info = Device::make_FW_Info(data);
    QVERIFY(info.valid);
    QCOMPARE(info.details.size(), size_t(9));
    // Key and value are both padded to 31 characters, so the trailing spaces are part of the
    // expected text.
    QCOMPARE(QString(info),
             kal40_header +
                 "\n    Date                           : 2023-05-04                     "
                 "\n    Time                           : 14:31:07                       "
                 "\n    Src main                       : 3f9a1c2e                       "
                 "\n    Src boot                       : 77d0b5a1                       "
                 "\n    Src hal                        : 0c4e9f12                       "
                 "\n    Src usb                        : a8b3d6e0                       "
                 "\n    Src flash                      : 5e21f7c9                       "
                 "\n    Tag                            : C2                             "
                 "\n    Toolchain                      : arm-none-eabi-gcc 12.2.1       ");
    QVERIFY(log.lines().isEmpty());
}

void TestFwInfo::text_form_data() {
    QTest::addColumn<Device::FW_Info>("info");
    QTest::addColumn<QString>("text");

    QTest::newRow("default") << Device::FW_Info() << "FW info:\n\tInvalid";

    // The valid flag alone decides: with it unset, the name and details filled in here do not
    // appear.
    Device::FW_Info invalid_with_fields;
    invalid_with_fields.name = "KAL40";
    invalid_with_fields.details = {{"a", "1"}};
    QTest::newRow("invalid shows no fields") << invalid_with_fields << "FW info:\n\tInvalid";

    Device::FW_Info kal40;
    kal40.valid = true;
    // The number is the little-endian reading of the bytes 03 ff ff ff, so the type code sits in
    // the lowest byte.
    kal40.product = Device::make_ProductInfo(0xFFFFFF03);
    kal40.name = "KAL40";
    kal40.revision = "C2";
    QTest::newRow("no details") << kal40 << kal40_header;

    // This row and the next two start from a copy of kal40, so they differ from it in their
    // details alone. "Tag" gets 28 spaces to reach 31.
    Device::FW_Info one = kal40;
    one.details = {{"Tag", "C2"}};
    QTest::newRow("padded to 31")
        << one
        << kal40_header + "\n    Tag                            : C2                             ";

    Device::FW_Info full_width = kal40;
    full_width.details = {{QString(31, 'k'), QString(31, 'v')}};
    QTest::newRow("31 characters need no padding")
        << full_width << kal40_header + "\n    " + QString(31, 'k') + ": " + QString(31, 'v');

    // 31 is a minimum width: a key of 40 characters is printed whole and pushes the colon 9 places
    // to the right.
    Device::FW_Info longer = kal40;
    longer.details = {{QString(40, 'k'), "v"}};
    QTest::newRow("longer texts are not cut")
        << longer
        << kal40_header + "\n    " + QString(40, 'k') + ": v                              ";

    // Null texts print as nothing, but the space after each label stays. A default product does
    // not make the text say "Invalid", as the flag is set.
    Device::FW_Info empty_texts;
    empty_texts.valid = true;
    QTest::newRow("valid with null texts") << empty_texts
                                           << "FW info:\n"
                                              "  Type: ProductInfo: invalid (0)\n"
                                              "  Name: \n"
                                              "  Rev.: \n"
                                              "  Details:";
}

void TestFwInfo::text_form() {
    QFETCH(Device::FW_Info, info);
    QFETCH(QString, text);
    QCOMPARE(QString(info), text);
}

void TestFwInfo::stream_operator_writes_text_without_quotes() {
    LogCapture log;
    // qDebug puts quotes around a QString by default. The firmware text must come without them,
    // and the quoted "after" shows that the operator leaves the stream's own settings unchanged
    // for what follows.
    qDebug() << Device::FW_Info() << QString("after");
    QCOMPARE(log.lines(), QStringList{"Debug: FW info:\n\tInvalid \"after\""});
}

// The argument's type decides its meaning: a QString or a C string is a path to open, a QByteArray
// is the image itself.
void TestFwInfo::file_and_data_overloads() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fw.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image(428, fw_block(with_details({field_pair("Tag", "C2")}))));
    // Closing writes out the buffered bytes, so the decoder, which opens the file by its path,
    // finds the whole image.
    file.close();

    LogCapture log;
    const Device::FW_Info from_path = Device::make_FW_Info(path);
    QVERIFY(from_path.valid);
    QCOMPARE(from_path.name, QString("KAL40"));

    // A C string names a file as well.
    const QByteArray path_bytes = path.toLocal8Bit();
    // A C string converts implicitly to both QString and QByteArray, so this call depends on an
    // overload that settles the choice.
    QVERIFY(Device::make_FW_Info(path_bytes.constData()).valid);
    QVERIFY(log.lines().isEmpty());

    // The same characters as a byte array are image content, without markers.
    QVERIFY(!Device::make_FW_Info(path_bytes).valid);
    // The capture has been running since before the first decode, so this single line comes from
    // the byte array call.
    QCOMPARE(log.lines(), QStringList{"Debug: index_beg =  -1 index_end =  -1"});
}

// A missing file is not treated like empty data: empty data log that both indexes are -1, whereas
// here the log stays empty.
void TestFwInfo::unreadable_file_gives_default() {
    QTemporaryDir dir;
    LogCapture log;
    const Device::FW_Info info = Device::make_FW_Info(dir.filePath("missing.bin"));
    QVERIFY(!info.valid);
    QVERIFY(info.name.isNull());
    QVERIFY(info.details.empty());
    QVERIFY(log.lines().isEmpty());
}

// Nothing here needs an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestFwInfo)
#include "test_fw_info.moc"
