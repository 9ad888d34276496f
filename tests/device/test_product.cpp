/*
 * Checks the product table Device::products and the conversions built on it: from a code byte or
 * an id to a Type, from four stored bytes to a ProductInfo, and from both to text. Most tests are
 * pairs in which a _data slot supplies rows and the slot of the same name runs once per row. Types
 * travel through the rows as int, so that numbers without a table row, such as 42, can be tested
 * too. from_bytes is the shared way to get a ProductInfo, taking the same path as stored data:
 * bytes, raw word, decoded value.
 */
#include "block_builder.h"
#include "log_capture.h"
#include "product.h"

#include <QSet>
#include <QtTest>
#include <sstream>

using Device::ProductInfo;
using Device::Type;

// Lets ProductInfo be used as a column type in equality_data and fetched in equality. The macro
// has to stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(Device::ProductInfo)

namespace {

// The temporary byte array lives until the end of the full expression, so the pointer from
// constData stays good while the four bytes are read.
ProductInfo from_bytes(quint8 code, quint8 r1 = 0xFF, quint8 r2 = 0xFF, quint8 r3 = 0xFF) {
    return Device::make_ProductInfo(
        Device::read_ProductInfoRaw(block_builder::product(code, r1, r2, r3).constData()));
}

} // namespace

class TestProduct : public QObject {
    Q_OBJECT
private slots:
    void table_rows_data();
    void table_rows();
    void table_types_and_ids_are_unique();
    void find_by_type_byte_and_id();
    void type_from_byte_data();
    void type_from_byte();
    void type_from_id_data();
    void type_from_id();
    void literals_pick_the_intended_overload();
    void validity_data();
    void validity();
    void type_text_forms_data();
    void type_text_forms();
    void debug_operators_restore_stream_state();
    void product_info_from_raw_data();
    void product_info_from_raw();
    void raw_word_is_little_endian();
    void default_product_info();
    void product_info_with_type_without_row();
    void equality_data();
    void equality();
    void product_info_logged_without_quotes();
};

// row is the index into the table, while the row names count from 1: the row named 8 is index 7,
// GUSK. The order matters, since other tests expect find to return these positions.
void TestProduct::table_rows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("code_name");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("name_full");
    QTest::newRow("1") << 0 << 0 << "invalid"
                       << "Invalid"
                       << "N/A"
                       << "N/A";
    QTest::newRow("2") << 1 << 255 << "undefined"
                       << "Undefined"
                       << "?"
                       << "?";
    QTest::newRow("3") << 2 << 3 << "MORV"
                       << "Morvane"
                       << "Kal-40"
                       << "Kal-40 Zephyx";
    QTest::newRow("4") << 3 << 43 << "NESK"
                       << "Neska"
                       << "J9"
                       << "J9 Zephyx";
    QTest::newRow("5") << 4 << 11 << "J9P"
                       << "J9p"
                       << "J9 Production"
                       << "J9 Production";
    QTest::newRow("6") << 5 << 132 << "SULV"
                       << "Sulva"
                       << "R5V"
                       << "Velanto R5V";
    QTest::newRow("7") << 6 << 30 << "IVRA"
                       << "Ivra"
                       << "IVRA"
                       << "Velanto IVRA";
    // Four different texts belong to one product: the id GUSK, the code name Belmaro, the short
    // name L60 and a full name that contains a line break tag.
    QTest::newRow("8") << 7 << 140 << "GUSK"
                       << "Belmaro"
                       << "L60"
                       << "Velanto L60 Extra<br>Velanto L60";
    QTest::newRow("9") << 8 << 254 << "unknown"
                       << "Unknown"
                       << "unknown"
                       << "unknown";
}

void TestProduct::table_rows() {
    QFETCH(int, row);
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(QString, code_name);
    QFETCH(QString, name);
    QFETCH(QString, name_full);

    // A product added to the table fails this check in every row until the count and the rows
    // above are extended.
    QCOMPARE(Device::products.size(), size_t(9));
    const Device::Product& product = Device::products.at(row);
    QCOMPARE(int(product.type), type);
    QCOMPARE(product.id, id);
    QCOMPARE(product.code_name, code_name);
    QCOMPARE(product.name, name);
    QCOMPARE(product.name_full, name_full);

    // The names reach the user through ProductInfo.
    const ProductInfo info = from_bytes(quint8(type));
    QCOMPARE(info.product_name(), name);
    QCOMPARE(info.product_name_full(), name_full);
}

// A set drops duplicates, so two rows sharing a type or an id would leave it smaller than the
// table. Lookups return a single row, so one of the two could not be found by the shared value.
void TestProduct::table_types_and_ids_are_unique() {
    QSet<int> types;
    QSet<QString> ids;
    for (const Device::Product& product : Device::products) {
        types.insert(product.type);
        ids.insert(product.id);
    }
    QCOMPARE(types.size(), int(Device::products.size()));
    QCOMPARE(ids.size(), int(Device::products.size()));
}

void TestProduct::find_by_type_byte_and_id() {
    const Device::Products& rows = Device::products;
    QCOMPARE(rows.find(Device::GUSK) - rows.begin(), 7);
    // The cast selects the overload for a code byte; the line above uses the one for Type. Both
    // must reach the same row.
    QCOMPARE(rows.find(static_cast<unsigned char>(140)) - rows.begin(), 7);
    QCOMPARE(rows.find(QString("GUSK")) - rows.begin(), 7);
    QCOMPARE(rows.find(Device::invalid) - rows.begin(), 0);
    QCOMPARE(rows.find(static_cast<unsigned char>(255)) - rows.begin(), 1);

    // A failed lookup returns end(), so callers have to compare with it before using the iterator.
    // Ids are matched with regard to case, and a null text matches no row.
    QVERIFY(rows.find(static_cast<Type>(42)) == rows.end());
    QVERIFY(rows.find(static_cast<unsigned char>(42)) == rows.end());
    QVERIFY(rows.find(QString("gusk")) == rows.end());
    QVERIFY(rows.find(QString()) == rows.end());
    // Display names are not identifiers.
    QVERIFY(rows.find(QString("Kal-40")) == rows.end());
}

void TestProduct::type_from_byte_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");
    QTest::newRow("0 invalid") << 0 << 0;
    QTest::newRow("3 MORV") << 3 << 3;
    QTest::newRow("11 J9P") << 11 << 11;
    QTest::newRow("30 IVRA") << 30 << 30;
    QTest::newRow("43 NESK") << 43 << 43;
    QTest::newRow("132 SULV") << 132 << 132;
    QTest::newRow("140 GUSK") << 140 << 140;
    QTest::newRow("254 unknown") << 254 << 254;
    QTest::newRow("255 undefined") << 255 << 255;
    // Codes without a row become 254, so the original number is lost in a Type; ProductInfo keeps
    // it in raw_type.
    QTest::newRow("42 no row") << 42 << 254;
    QTest::newRow("1 no row") << 1 << 254;
    QTest::newRow("253 no row") << 253 << 254;
}

void TestProduct::type_from_byte() {
    QFETCH(int, code);
    QFETCH(int, type);
    QCOMPARE(int(Device::to_Type(static_cast<unsigned char>(code))), type);
}

void TestProduct::type_from_id_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("type");
    // A missing id, null or empty, gives 0 (invalid), whereas a text that matches no id gives 254
    // (unknown). The text is neither trimmed nor changed in case before the lookup.
    QTest::newRow("null") << QString() << 0;
    QTest::newRow("empty") << QString("") << 0;
    QTest::newRow("MORV") << "MORV" << 3;
    QTest::newRow("lower case") << "morv" << 254;
    QTest::newRow("leading blank") << " MORV" << 254;
    QTest::newRow("undefined") << "undefined" << 255;
    QTest::newRow("invalid") << "invalid" << 0;
    QTest::newRow("unknown") << "unknown" << 254;
    QTest::newRow("GUSK") << "GUSK" << 140;
    QTest::newRow("code name") << "Belmaro" << 254;
}

void TestProduct::type_from_id() {
    QFETCH(QString, id);
    QFETCH(int, type);
    QCOMPARE(int(Device::to_Type(id)), type);
}

void TestProduct::literals_pick_the_intended_overload() {
    // An integer literal is a code (0 is not taken for a null text), a string literal an id.
    QCOMPARE(Device::to_Type(0), Device::invalid);
    QCOMPARE(Device::to_Type(140), Device::GUSK);
    QCOMPARE(Device::to_Type("GUSK"), Device::GUSK);
    // A null text would find no row, so index 0 shows that the literal was looked up as a code.
    QCOMPARE(Device::products.find(0) - Device::products.begin(), 0);
    QCOMPARE(Device::products.find("MORV") - Device::products.begin(), 2);
}

void TestProduct::validity_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("known");
    QTest::newRow("invalid") << 0 << false << false;
    QTest::newRow("undefined") << 255 << false << false;
    // 254 is valid but not known: something was stored, yet no product matches it. 0 and 255 are
    // neither.
    QTest::newRow("unknown") << 254 << true << false;
    QTest::newRow("MORV") << 3 << true << true;
    QTest::newRow("GUSK") << 140 << true << true;
    // 42 has no row and still passes both checks, so is_known is no proof that find will succeed
    // for a Type made by a cast.
    QTest::newRow("impossible 42") << 42 << true << true;
}

void TestProduct::validity() {
    QFETCH(int, type);
    QFETCH(bool, valid);
    QFETCH(bool, known);
    QCOMPARE(Device::is_valid(static_cast<Type>(type)), valid);
    QCOMPARE(Device::is_known(static_cast<Type>(type)), known);
}

void TestProduct::type_text_forms_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("invalid") << 0 << "invalid";
    QTest::newRow("MORV") << 3 << "MORV";
    QTest::newRow("J9P") << 11 << "J9P";
    QTest::newRow("unknown") << 254 << "unknown";
    QTest::newRow("undefined") << 255 << "undefined";
    // The cast skips to_Type, which would have turned 42 into unknown, so the text functions meet
    // a value that has no row and use a fixed text.
    QTest::newRow("42") << 42 << "impossible type";
}

void TestProduct::type_text_forms() {
    QFETCH(int, type);
    QFETCH(QString, text);
    const Type t = static_cast<Type>(type);

    QCOMPARE(Device::to_QString(t), text);
    QCOMPARE(Device::to_string(t), text.toStdString());

    std::ostringstream out;
    // The character after the type shows that the operator returns the stream and adds nothing of
    // its own, such as a space.
    out << t << '|';
    QCOMPARE(out.str(), text.toStdString() + "|");

    LogCapture log;
    qDebug() << t;
    QCOMPARE(log.lines(), QStringList{"Debug: " + text});
}

void TestProduct::debug_operators_restore_stream_state() {
    // Quoting is off only for the operator's own output; the separating space stays.
    QString text;
    // The temporary QDebug writes into text and is gone at the end of the statement. The two
    // quoted q strings show that quoting works again after each operator. The last space stays
    // here, whereas qDebug() removes it before passing on a message.
    QDebug(&text) << Device::MORV << QString("q") << from_bytes(3) << QString("q");
    QCOMPARE(text, QString("MORV \"q\" ProductInfo: MORV (3) \"q\" "));

    // A stream already without spaces keeps that mode.
    QString packed;
    // Text given as a C string is not quoted, so the bars show directly whether an operator has
    // put a space next to its output.
    QDebug(&packed).nospace() << Device::MORV << "|" << from_bytes(0) << "|";
    QCOMPARE(packed, QString("MORV|ProductInfo: invalid (0)|"));
}

void TestProduct::product_info_from_raw_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("raw_type");
    QTest::addColumn<QByteArray>("reserved");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");

    using block_builder::product;
    QTest::newRow("MORV") << product(3) << 3 << 3 << QByteArray::fromHex("ffffff")
                          << "ProductInfo: MORV (3)"
                          << "Kal-40";
    // 0x42 is 66, which has no row: the type becomes 254 while raw_type keeps 0x42. The four
    // stored bytes are added in hex when the type is unknown or when a reserved byte differs from
    // FF.
    QTest::newRow("no row 0x42") << product(0x42) << 254 << 0x42 << QByteArray::fromHex("ffffff")
                                 << "ProductInfo: unknown (254) [42 ff ff ff]"
                                 << "unknown";
    QTest::newRow("reserved 00") << product(3, 0x00) << 3 << 3 << QByteArray::fromHex("00ffff")
                                 << "ProductInfo: MORV (3) [03 00 ff ff]"
                                 << "Kal-40";
    QTest::newRow("stored 254") << product(254) << 254 << 254 << QByteArray::fromHex("ffffff")
                                << "ProductInfo: unknown (254) [fe ff ff ff]"
                                << "unknown";
    QTest::newRow("invalid") << product(0) << 0 << 0 << QByteArray::fromHex("ffffff")
                             << "ProductInfo: invalid (0)"
                             << "N/A";
    QTest::newRow("undefined") << product(255) << 255 << 255 << QByteArray::fromHex("ffffff")
                               << "ProductInfo: undefined (255)"
                               << "?";
    QTest::newRow("last reserved byte")
        << product(140, 0xFF, 0xFF, 0xFE) << 140 << 140 << QByteArray::fromHex("fffffe")
        << "ProductInfo: GUSK (140) [8c ff ff fe]"
        << "L60";
    // Each byte takes two hex digits, so 0x0A is printed as 0a and 0x00 as 00.
    QTest::newRow("small hex padded")
        << product(140, 0x0A, 0xB0, 0x00) << 140 << 140 << QByteArray::fromHex("0ab000")
        << "ProductInfo: GUSK (140) [8c 0a b0 00]"
        << "L60";
}

void TestProduct::product_info_from_raw() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(int, raw_type);
    QFETCH(QByteArray, reserved);
    QFETCH(QString, text);
    QFETCH(QString, name);

    const ProductInfo info =
        Device::make_ProductInfo(Device::read_ProductInfoRaw(bytes.constData()));
    QCOMPARE(int(info.type), type);
    QCOMPARE(info.raw_type, raw_type);
    // The length is given because reserved bytes may be zero and would otherwise end the copy
    // early.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(info.reserved), 3), reserved);
    QCOMPARE(QString(info), text);
    QCOMPARE(info.product_name(), name);
}

void TestProduct::raw_word_is_little_endian() {
    // The lowest byte of the word is the code: 0xFFFF0003 splits into 03, 00, ff, ff, which is
    // type 3 with a first reserved byte of 00.
    const ProductInfo info = Device::make_ProductInfo(Device::ProductInfoRaw(0xFFFF0003));
    QCOMPARE(int(info.type), 3);
    QCOMPARE(QString(info), QString("ProductInfo: MORV (3) [03 00 ff ff]"));
    // The literal has a zero as its second byte, so reading must take four bytes and not stop
    // there as for a C string.
    QCOMPARE(Device::read_ProductInfoRaw("\x03\x00\xff\xff"), Device::ProductInfoRaw(0xFFFF0003));
}

void TestProduct::default_product_info() {
    const ProductInfo info;
    QCOMPARE(int(info.type), 0);
    QCOMPARE(info.raw_type, 0);
    QCOMPARE(QString(info), QString("ProductInfo: invalid (0)"));
    QCOMPARE(info.product_name_full(), QString("N/A"));
    // Equality includes the reserved bytes, so this also requires a default value to start with
    // all three at FF.
    QVERIFY(info == from_bytes(0));
}

// Decoding never yields such a value, because codes without a row become 254; here the type is set
// by hand. The names are then empty, and the number printed is the type, not raw_type, which is
// still 0.
void TestProduct::product_info_with_type_without_row() {
    ProductInfo info;
    info.type = static_cast<Type>(42);
    QVERIFY(info.product_name().isEmpty());
    QVERIFY(info.product_name_full().isEmpty());
    QCOMPARE(QString(info), QString("ProductInfo: impossible type (42)"));
}

void TestProduct::equality_data() {
    QTest::addColumn<ProductInfo>("a");
    QTest::addColumn<ProductInfo>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << from_bytes(3) << from_bytes(3) << true;
    QTest::newRow("other code") << from_bytes(3) << from_bytes(11) << false;
    // Both codes become type 254 and raw_type is not compared, so the values are equal although
    // their texts differ in the first hex byte, 42 against 43.
    QTest::newRow("two codes without row") << from_bytes(0x42) << from_bytes(0x43) << true;
    QTest::newRow("first reserved") << from_bytes(3) << from_bytes(3, 0x00) << false;
    QTest::newRow("second reserved") << from_bytes(3) << from_bytes(3, 0xFF, 0x00) << false;
    QTest::newRow("third reserved") << from_bytes(3) << from_bytes(3, 0xFF, 0xFF, 0x00) << false;
    ProductInfo other_raw = from_bytes(3);
    other_raw.raw_type = 99;
    QTest::newRow("raw_type ignored") << from_bytes(3) << other_raw << true;
}

void TestProduct::equality() {
    QFETCH(ProductInfo, a);
    QFETCH(ProductInfo, b);
    QFETCH(bool, equal);
    // Comparing in both directions checks that the result does not depend on the order, and !=
    // must be the exact opposite.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

// The ProductInfo appears without quotes and with one space on each side, although a plain QString
// streamed the same way would be quoted.
void TestProduct::product_info_logged_without_quotes() {
    LogCapture log;
    qInfo() << "Product" << from_bytes(0x42) << "end";
    QCOMPARE(log.lines(),
             QStringList{"Info: Product ProductInfo: unknown (254) [42 ff ff ff] end"});
}

// Makes a main without an application object. The moc file is included after the class because
// Q_OBJECT is used in a source file and not in a header.
QTEST_APPLESS_MAIN(TestProduct)
#include "test_product.moc"
