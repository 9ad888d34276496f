/*
 * Feeds small JSON texts, temporary files and the delivered settings file to the settings reader,
 * and checks the records, the text forms and the warnings that come out. Tests with a table fetch
 * one row at a time: the input, the expected record or text, and often the expected log lines.
 * Where warnings matter, a LogCapture is set up before the call under test and its lines are
 * compared as a whole list afterwards, so a missing, additional or reordered message fails too.
 * Later tests go from single labels and circles to whole records, then to files and translations.
 */
#include "log_capture.h"
#include "settings.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// Lets the two records travel through test tables: addColumn and QFETCH store a value by its meta
// type. The macro specializes a Qt template, so it has to stand outside the unnamed namespace and
// before the first addColumn that names the type.
Q_DECLARE_METATYPE(Settings::LabelData)
Q_DECLARE_METATYPE(Settings::CircleData)

namespace {

// A text that does not parse gives a null document, and its object() is an empty object. A typing
// mistake in a row's JSON therefore shows up as a record full of default values, not as a parse
// error.
QJsonObject object_from(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// A label as the file would describe it: every field given.
Settings::LabelData label(QString id, QPoint position, int size, QString font, QString text,
                          bool create, bool white) {
    Settings::LabelData data;
    data.id = id;
    data.position = position;
    data.size = size;
    data.font = font;
    data.text = text;
    data.create = create;
    data.white = white;
    return data;
}

// Takes the expected values from the type itself, so comparing with it proves that reading changed
// nothing, not what the defaults are. The rows of label_factory_data that leave keys out spell
// those out: (-1, -1), size -1, create and white true.
Settings::LabelData defaults() {
    return Settings::LabelData();
}

// Pass QColor() for a circle whose colour is missing or unreadable; circle_factory then expects an
// invalid colour instead of comparing channels.
Settings::CircleData circle(QString name, QPoint center, int radius, int pen_width, QColor color) {
    Settings::CircleData data;
    data.name = name;
    data.center = center;
    data.radius = radius;
    data.pen_width = pen_width;
    data.color = color;
    return data;
}

// Compares field by field so that a failure names the field. A mismatch leaves just this helper:
// the calling test is marked as failed but runs on, so its later checks, such as the one on the
// log lines, still report.
void compare_labels(const Settings::LabelData& actual, const Settings::LabelData& expected) {
    QCOMPARE(actual.id, expected.id);
    QCOMPARE(actual.position, expected.position);
    QCOMPARE(actual.size, expected.size);
    QCOMPARE(actual.font, expected.font);
    QCOMPARE(actual.text, expected.text);
    QCOMPARE(actual.create, expected.create);
    QCOMPARE(actual.white, expected.white);
}

// The leading colon makes this a Qt resource path: the file is read from the resources built into
// the test program, not from the disk.
const char* const delivered = ":resources/settings_GUI.json";

} // namespace

// QTest runs the private slots in the order declared here and ties a table to its test by name
// alone: x_data fills the rows for x, so both must be renamed together. The class has no members;
// a test builds its own records and files and depends on no earlier one.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void label_factory_data();
    void label_factory();
    void circle_factory_data();
    void circle_factory();
    void text_that_is_not_an_object_gives_no_record_and_the_parse_error_data();
    void text_that_is_not_an_object_gives_no_record_and_the_parse_error();
    void members_of_the_wrong_type_are_reported_and_read_as_empty();
    void non_object_elements_give_default_entries();
    void lookup_takes_the_first_of_equal_ids();
    void lookup_of_a_missing_id_warns_and_gives_an_empty_text();
    void label_text_form_data();
    void label_text_form();
    void gui_text_form();
    void debug_operators_quote_entries_but_not_the_record();
    void raw_line_breaks_stay_in_texts();
    void missing_file_throws_the_readers_error();
    void file_that_does_not_parse_throws_with_the_parse_error();
    void delivered_file_entries();
    void delivered_file_text_forms();
    void translation_replaces_texts_and_keeps_the_english();
    void unusable_translation_leaves_the_english_data();
    void unusable_translation_leaves_the_english();
    void translation_file_sits_beside_the_settings_file();
};

// The rows fix one distinction: a key left out keeps its default, while a key holding the wrong
// type reads as that type's zero value and is reported. Without "size" the size is -1; with
// "size": "14" it is 0 plus a warning. The values streamed into a row must follow the order and
// the types of the columns.
void TestSettings::label_factory_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Settings::LabelData>("expected");
    QTest::addColumn<QStringList>("warnings");
    // Builds the exact warning for a label read on its own. Giving arg() the three strings in one
    // call replaces the markers in a single pass, so inserted text is not searched for markers
    // again.
    const auto wrong = [](const char* key, const char* found, const char* expected) {
        return QString("Warning: GUI settings: label key \"%1\" holds %2, expected %3")
            .arg(key, found, expected);
    };

    QTest::newRow("only id and text")
        << QByteArray(R"({"id": "5", "text": "Hello"})")
        << label("5", {-1, -1}, -1, "", "Hello", true, true) << QStringList();
    // Position, size, font, create and white all differ from their defaults here, so a key that
    // was silently skipped would show.
    QTest::newRow("every key") << QByteArray(R"({"id": "x", "position": {"x": 3, "y": 4},
            "size": 12, "font": "Serif", "create": false, "white": false, "text": "t"})")
                               << label("x", {3, 4}, 12, "Serif", "t", false, false)
                               << QStringList();
    // The coordinates have separate defaults: x is taken as 10 while the missing y stays -1.
    QTest::newRow("x only") << QByteArray(R"({"position": {"x": 10}})")
                            << label("", {10, -1}, -1, "", "", true, true) << QStringList();
    // Exception to the zero rule: when the position itself is no object, the point stays at (-1,
    // -1) and one warning covers both coordinates.
    QTest::newRow("position not an object")
        << QByteArray(R"({"position": [1, 2]})") << defaults()
        << QStringList{wrong("position", "an array", "an object")};
    // 12.5 is neither cut to 12 nor replaced by the default -1: x becomes 0. The faulty x does not
    // spoil its neighbour, and y is still read as 7. The warning says "a number" was found,
    // because the type is right and the fraction is what is refused.
    QTest::newRow("fractional x") << QByteArray(R"({"position": {"x": 12.5, "y": 7}})")
                                  << label("", {0, 7}, -1, "", "", true, true)
                                  << QStringList{wrong("position.x", "a number", "a whole number")};
    QTest::newRow("x as a string")
        << QByteArray(R"({"position": {"x": "12", "y": 7}})")
        << label("", {0, 7}, -1, "", "", true, true)
        << QStringList{wrong("position.x", "a string", "a whole number")};
    // What counts is the value, not how it is written: 14.0 has no fraction and passes as 14
    // without a warning.
    QTest::newRow("whole number written as fraction")
        << QByteArray(R"({"size": 14.0})") << label("", {-1, -1}, 14, "", "", true, true)
        << QStringList();
    QTest::newRow("size as a string")
        << QByteArray(R"({"size": "14"})") << label("", {-1, -1}, 0, "", "", true, true)
        << QStringList{wrong("size", "a string", "a whole number")};
    // The number 1 is not taken as true. The result is false although a missing "create" gives
    // true, so a wrongly typed flag turns the label's default around.
    QTest::newRow("create as the number 1")
        << QByteArray(R"({"create": 1})") << label("", {-1, -1}, -1, "", "", false, true)
        << QStringList{wrong("create", "a number", "a boolean")};
    QTest::newRow("create as a string")
        << QByteArray(R"({"create": "true"})") << label("", {-1, -1}, -1, "", "", false, true)
        << QStringList{wrong("create", "a string", "a boolean")};
    // A null counts as a key that is present with the wrong type, not as a missing one: white
    // becomes false with a warning instead of keeping its default true.
    QTest::newRow("white null") << QByteArray(R"({"white": null})")
                                << label("", {-1, -1}, -1, "", "", true, false)
                                << QStringList{wrong("white", "null", "a boolean")};
    QTest::newRow("text as a number")
        << QByteArray(R"({"id": 5, "text": 42})") << label("", {-1, -1}, -1, "", "", true, true)
        << QStringList{wrong("id", "a number", "a string"), wrong("text", "a number", "a string")};
    // In the raw string the backslash and the n reach the JSON parser as an escape, and the parser
    // makes one line feed of them. The expected text is an ordinary literal that already contains
    // that line feed.
    QTest::newRow("escaped line feed")
        << QByteArray(R"({"text": "a\nb"})") << label("", {-1, -1}, -1, "", "a\nb", true, true)
        << QStringList();
    QTest::newRow("unknown keys ignored")
        << QByteArray(R"({"colour": "red", "id": "k"})")
        << label("k", {-1, -1}, -1, "", "", true, true) << QStringList();
}

void TestSettings::label_factory() {
    QFETCH(QByteArray, json);
    QFETCH(Settings::LabelData, expected);
    QFETCH(QStringList, warnings);
    // Must exist before the factory runs, or the warnings of that call would not be in its lines.
    LogCapture messages;
    compare_labels(Settings::LabelData_factory(object_from(json)), expected);
    QCOMPARE(messages.lines(), warnings);
}

// A circle's defaults are zeros and an invalid colour, the same values that a wrong type gives.
// "No radius" and a radius of 2.5 both end as 0, and the warning alone tells them apart.
void TestSettings::circle_factory_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Settings::CircleData>("expected");
    QTest::addColumn<QStringList>("warnings");
    const auto wrong = [](const char* key, const char* found, const char* expected) {
        return QString("Warning: GUI settings: circle key \"%1\" holds %2, expected %3")
            .arg(key, found, expected);
    };

    QTest::newRow("complete") << QByteArray(R"({"name": "n", "center": {"x": 5, "y": 6},
            "radius": 7, "pen_width": 2, "color": "#112233"})")
                              << circle("n", {5, 6}, 7, 2, QColor(0x11, 0x22, 0x33))
                              << QStringList();
    QTest::newRow("empty object") << QByteArray("{}") << circle("", {0, 0}, 0, 0, QColor())
                                  << QStringList();
    QTest::newRow("no radius") << QByteArray(R"({"pen_width": 3, "color": "red"})")
                               << circle("", {0, 0}, 0, 3, QColor(Qt::red)) << QStringList();
    // Qt reads eight hex digits as alpha, red, green, blue, but the QColor constructor takes alpha
    // last: the leading 60 of the text is the fourth argument here.
    QTest::newRow("alpha first") << QByteArray(R"({"color": "#60FF4040"})")
                                 << circle("", {0, 0}, 0, 0, QColor(0xff, 0x40, 0x40, 0x60))
                                 << QStringList();
    QTest::newRow("three digits") << QByteArray(R"({"color": "#f00"})")
                                  << circle("", {0, 0}, 0, 0, QColor(Qt::red)) << QStringList();
    QTest::newRow("svg name") << QByteArray(R"({"color": "steelblue"})")
                              << circle("", {0, 0}, 0, 0, QColor(70, 130, 180)) << QStringList();
    // Five digits match no form of a hex colour. The value has the right JSON type, so the warning
    // asks for "a colour name", whereas the number in the next row is told "a string" was
    // expected.
    QTest::newRow("unparsable colour")
        << QByteArray(R"({"color": "#12345"})") << circle("", {0, 0}, 0, 0, QColor())
        << QStringList{wrong("color", "a string", "a colour name")};
    QTest::newRow("colour not a string")
        << QByteArray(R"({"color": 255})") << circle("", {0, 0}, 0, 0, QColor())
        << QStringList{wrong("color", "a number", "a string")};
    QTest::newRow("fractional radius, string centre")
        << QByteArray(R"({"radius": 2.5, "center": {"x": "1", "y": 9}})")
        << circle("", {0, 9}, 0, 0, QColor())
        << QStringList{wrong("center.x", "a string", "a whole number"),
                       wrong("radius", "a number", "a whole number")};
    // Here the text gives the centre before the name, and in the row above the radius before the
    // centre, yet the warnings come as name, center, radius. They follow a fixed order of keys,
    // not the order in the JSON text.
    QTest::newRow("centre not an object")
        << QByteArray(R"({"center": 4, "name": ["n"]})") << circle("", {0, 0}, 0, 0, QColor())
        << QStringList{wrong("name", "an array", "a string"),
                       wrong("center", "a number", "an object")};
}

void TestSettings::circle_factory() {
    QFETCH(QByteArray, json);
    QFETCH(Settings::CircleData, expected);
    QFETCH(QStringList, warnings);
    LogCapture messages;
    const Settings::CircleData actual = Settings::CircleData_factory(object_from(json));
    QCOMPARE(actual.name, expected.name);
    QCOMPARE(actual.center, expected.center);
    QCOMPARE(actual.radius, expected.radius);
    QCOMPARE(actual.pen_width, expected.pen_width);
    // Validity is compared first because an invalid QColor reports the same rgba as opaque black.
    // Without this check an unreadable colour could pass for black, or the other way round.
    QCOMPARE(actual.color.isValid(), expected.color.isValid());
    if (expected.color.isValid()) {
        QCOMPARE(actual.color.rgba(), expected.color.rgba());
    }
    QCOMPARE(messages.lines(), warnings);
}

// The first row is well-formed JSON whose top level is an array, so it gets a message of its own
// with no offset. The other rows fail in the parser, and their messages name the place where it
// gave up.
void TestSettings::text_that_is_not_an_object_gives_no_record_and_the_parse_error_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("array") << R"([{"labels": [{"id": "a"}]}])"
                           << "the top level is not an object";
    QTest::newRow("not json") << "labels: none"
                              << "illegal value at offset 1";
    QTest::newRow("empty") << ""
                           << "illegal value at offset 0";
    QTest::newRow("truncated") << R"({"labels": [{"id": "a", "te)"
                               << "unterminated string at offset 28";
    // The text is 13 characters long and lacks its closing brace, so offset 13 is its very end.
    QTest::newRow("cut after a member") << R"({"labels": [])"
                                        << "unterminated object at offset 13";
    QTest::newRow("missing comma") << R"({"labels": [] "circles": []})"
                                   << "unterminated object at offset 15";
    // The length is passed because a QByteArray made from the bare literal would end at the NUL.
    // Its 16 bytes are 11 before the NUL, the NUL, three after it and the literal's own
    // terminator. The error at offset 11 points to the embedded NUL.
    QTest::newRow("NUL inside") << QString::fromUtf8(QByteArray("{\"labels\": \0[]}", 16))
                                << "unterminated object at offset 11";
    // The brackets are balanced, so depth is the sole reason to refuse this text. Offset 1035 is
    // the 11 characters before the first bracket plus 1024 opening brackets: parsing stops on the
    // way down, long before a closing one.
    QTest::newRow("nested too deeply")
        << QString(R"({"labels": )") + QString(2000, '[') + QString(2000, ']') + "}"
        << "too deeply nested document at offset 1035";
}

void TestSettings::text_that_is_not_an_object_gives_no_record_and_the_parse_error() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    LogCapture messages;
    const Settings::GUI gui(text);
    QCOMPARE(gui.parse_error, error);
    QVERIFY(!gui.valid);
    QVERIFY(gui.labels.empty());
    QVERIFY(gui.circles.empty());
    // The constructor neither logs nor throws on such text. The reason is kept in parse_error, and
    // make_GUI is the one that turns it into an exception.
    QCOMPARE(messages.lines(), QStringList());
}

void TestSettings::members_of_the_wrong_type_are_reported_and_read_as_empty() {
    LogCapture messages;
    // A wrong type one level below the top is milder than a parse error: the record stays valid
    // with empty lists. The single object under "labels" is not taken as a list of one.
    const Settings::GUI gui(R"({"labels": {"id": "a"}, "circles": 3})");
    QVERIFY(gui.valid);
    QVERIFY(gui.parse_error.isEmpty());
    QVERIFY(gui.labels.empty());
    QVERIFY(gui.circles.empty());
    QCOMPARE(messages.lines(),
             QStringList({R"(Warning: GUI settings: top-level key "circles" is not an array)",
                          R"(Warning: GUI settings: top-level key "labels" is not an array)"}));
}

void TestSettings::non_object_elements_give_default_entries() {
    LogCapture messages;
    // The 7 and the "x" are not dropped but leave default entries behind, so positions in the
    // lists keep matching positions in the file and {"id": "b"} is found at index 1.
    const Settings::GUI gui(R"({"labels": [7, {"id": "b", "size": "9"}], "circles": ["x"]})");
    QCOMPARE(gui.labels.size(), size_t(2));
    compare_labels(gui.labels[0], defaults());
    QCOMPARE(gui.labels[1].id, QString("b"));
    QCOMPARE(gui.circles.size(), size_t(1));
    QCOMPARE(gui.circles[0].radius, 0);
    QVERIFY(!gui.circles[0].color.isValid());
    QVERIFY(!Settings::GUI().valid);
    // Entries are named by their place in the file.
    QCOMPARE(messages.lines(),
             QStringList({"Warning: GUI settings: circles[0] is not an object",
                          "Warning: GUI settings: labels[0] is not an object",
                          R"(Warning: GUI settings: labels[1] key "size" holds a string, )"
                          "expected a whole number"}));
}

void TestSettings::lookup_takes_the_first_of_equal_ids() {
    const Settings::GUI gui(
        R"({"labels": [{"id": "4"}, {"id": "5", "text": "first"}, {"id": "5", "text": "second"}]})");
    QCOMPARE(gui.text("5"), QString("first"));
    // Comparing addresses shows that label() hands out the entry inside the record, not a copy.
    // Such a pointer is good only while the record lives and its list is not changed.
    QCOMPARE(gui.label("5"), &gui.labels[1]);
}

// The two lookups fail differently: label() returns a null pointer, which a caller has to check
// before use, while text() returns an empty string that can be used as it is. Both write one
// warning per lookup.
void TestSettings::lookup_of_a_missing_id_warns_and_gives_an_empty_text() {
    const Settings::GUI gui(R"({"labels": [{"id": "Status", "text": "t"}]})");
    LogCapture messages;
    QCOMPARE(gui.label("status"), nullptr); // ids compare case-sensitively
    QCOMPARE(gui.text("gone"), QString());
    QCOMPARE(messages.lines(), QStringList({R"(Warning: No matching label with id "status" found)",
                                            R"(Warning: No matching label with id "gone" found)"}));
}

// The braces list departures from the defaults, so an ordinary label shows {}. When both flags are
// off, not-white comes before no-create. Unset values are printed as they are stored, -1 included.
void TestSettings::label_text_form_data() {
    QTest::addColumn<Settings::LabelData>("label");
    QTest::addColumn<QString>("form");

    QTest::newRow("defaults") << label("a", {-1, -1}, -1, "", "t", true, true)
                              << "Label 'a': (-1,-1) {} font='':-1: 't'";
    QTest::newRow("not white") << label("b", {37, 32}, 12, "Serif", "x", true, false)
                               << "Label 'b': (37,32) {not-white} font='Serif':12: 'x'";
    QTest::newRow("not created") << label("c", {1, 2}, -1, "", "", false, true)
                                 << "Label 'c': (1,2) {no-create} font='':-1: ''";
    QTest::newRow("neither") << label("d", {1, 2}, -1, "", "", false, false)
                             << "Label 'd': (1,2) {not-white no-create} font='':-1: ''";
    // Guards against filling the form with one arg() after another: a later call would then
    // replace the %2 of the id or the %1 of the text as if they were markers of the form.
    QTest::newRow("placeholders kept") << label("%2", {1, 2}, -1, "", "%1 of %3", true, true)
                                       << "Label '%2': (1,2) {} font='':-1: '%1 of %3'";
}

void TestSettings::label_text_form() {
    // Inside this test the fetched record hides the helper function label(). The conversion to
    // QString below is the record's own operator.
    QFETCH(Settings::LabelData, label);
    QFETCH(QString, form);
    QCOMPARE(QString(label), form);
}

void TestSettings::gui_text_form() {
    // Circles are listed before labels although the JSON names the labels first. The circle has no
    // colour and still prints as #ff000000, so this form does not tell a missing colour from
    // opaque black.
    const Settings::GUI gui(R"({"labels": [{"id": "a", "text": "t"}],
        "circles": [{"name": "c", "center": {"x": 1, "y": 2}, "radius": 3, "pen_width": 4}]})");
    QCOMPARE(QString(gui), QString("GUI settings:\n"
                                   "\tCircle 'c': (1,2), r=3, w=4, color=#ff000000\n"
                                   "\tLabel 'a': (-1,-1) {} font='':-1: 't'\n"));
    QCOMPARE(QString(Settings::GUI()), QString("GUI settings:\n\tInvalid\n"));
}

void TestSettings::debug_operators_quote_entries_but_not_the_record() {
    const Settings::GUI gui(R"({"labels": [{"id": "a", "text": "t"}],
        "circles": [{"name": "c", "color": "#0a0b0c"}]})");
    QString out;
    // The entries come out in quotes although the stream was told noquote(), and "after" stays
    // bare, so the operators leave the stream's own setting alone. The space after the last item
    // is QDebug's automatic one.
    QDebug(&out).noquote() << gui.labels[0] << gui.circles[0] << QString("after");
    QCOMPARE(out, QString(R"("Label 'a': (-1,-1) {} font='':-1: 't'" )"
                          R"("Circle 'c': (0,0), r=0, w=0, color=#ff0a0b0c" after )"));
    // QDebug appends to the string, so the first result has to go before the second is compared.
    // This time the stream quotes as usual: the record still comes out bare, with real line
    // breaks, while "after" gets its quotes.
    out.clear();
    QDebug(&out) << gui << QString("after");
    QCOMPARE(out, QString("GUI settings:\n\tCircle 'c': (0,0), r=0, w=0, color=#ff0a0b0c\n"
                          "\tLabel 'a': (-1,-1) {} font='':-1: 't'\n \"after\" "));
}

void TestSettings::raw_line_breaks_stay_in_texts() {
    // Strict JSON does not allow raw control characters inside a string, but the delivered file
    // has texts written over several lines and relies on them. The literal mixes raw breaks, one
    // of them CR LF, with the escape \\n that the parser resolves; none may be changed or dropped.
    const Settings::GUI gui(
        "{\"labels\": [{\"id\": \"r\", \"text\": \"one\ntwo\r\nthree\\nfour\"}]}");
    QCOMPARE(gui.text("r"), QString("one\ntwo\r\nthree\nfour"));

    const Settings::GUI three_lines(
        "{\"labels\": [{\"id\": \"t\", \"text\": \"first\nsecond\nthird\"}]}");
    QCOMPARE(three_lines.text("t").count('\n'), 2);
}

void TestSettings::missing_file_throws_the_readers_error() {
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.json");
    // What make_GUI throws is a QString, not a std::exception, so a handler has to name that type.
    // QFAIL stands behind the call and is reached only if nothing was thrown.
    try {
        Settings::make_GUI(path);
        QFAIL("no exception");
    } catch (const QString& error) {
        QCOMPARE(error, "Couldn't open file: " + path);
    }
}

void TestSettings::file_that_does_not_parse_throws_with_the_parse_error() {
    QTemporaryDir dir;
    const QString path = dir.filePath("truncated.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"labels": [{"id": "a"})");
    // Closing writes out what QFile still buffers; make_GUI opens the path anew and might
    // otherwise find less text. The 23 characters written lack the closing bracket of the list,
    // hence the offset 23 at their very end.
    file.close();
    try {
        Settings::make_GUI(path);
        QFAIL("no exception");
    } catch (const QString& error) {
        QCOMPARE(error, "Couldn't parse file: " + path + ": unterminated array at offset 23");
    }
}

void TestSettings::translation_replaces_texts_and_keeps_the_english() {
    Settings::GUI gui(R"({"labels": [{"id": "a", "text": "one"}, {"id": "b", "text": "two"},
                                     {"id": "a", "text": "again"}]})");
    LogCapture messages;
    // The record is changed in place. An id that no label has, here "z", costs a warning but not
    // the success: the call still returns true and "a" is translated.
    QVERIFY(Settings::apply_translation(gui, R"({"texts": {"a": "eins", "z": "zett"}})",
                                        "settings.de.json"));
    // Every entry of the id takes the text; the untranslated one stays English.
    QCOMPARE(gui.text("a"), QString("eins"));
    QCOMPARE(gui.labels[2].text, QString("eins"));
    QCOMPARE(gui.english_text("a"), QString("one"));
    // English is kept per entry, not per id: the third label gives back its own "again", while
    // english_text("a") looks up the first entry and finds "one".
    QCOMPARE(gui.labels[2].english(), QString("again"));
    QCOMPARE(gui.text("b"), QString("two"));
    QCOMPARE(gui.english_text("b"), QString("two"));
    QCOMPARE(
        messages.lines(),
        QStringList({R"(Warning: GUI settings: settings.de.json translates the unknown id "z")"}));
    // A second translation replaces the first; the English stays the file's.
    QVERIFY(Settings::apply_translation(gui, R"({"texts": {"a": "un"}})", "settings.fr.json"));
    QCOMPARE(gui.text("a"), QString("un"));
    QCOMPARE(gui.english_text("a"), QString("one"));
    // The text form, a diagnostic, shows what the window shows.
    QCOMPARE(QString(gui.labels[0]), QString("Label 'a': (-1,-1) {} font='':-1: 'un'"));
}

// The reason after the colon appears only when the translation is not JSON. A missing "texts" and
// one of the wrong type share the same shorter message.
void TestSettings::unusable_translation_leaves_the_english_data() {
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("warning");
    QTest::newRow("not JSON") << R"({"texts": {"a": )"
                              << R"(Warning: GUI settings: t.json holds no "texts" object: )"
                                 "unterminated object";
    QTest::newRow("no texts") << R"({"labels": []})"
                              << R"(Warning: GUI settings: t.json holds no "texts" object)";
    QTest::newRow("texts not an object")
        << R"({"texts": ["a"]})"
        << R"(Warning: GUI settings: t.json holds no "texts" object)";
}

void TestSettings::unusable_translation_leaves_the_english() {
    QFETCH(QString, translation);
    QFETCH(QString, warning);
    Settings::GUI gui(R"({"labels": [{"id": "a", "text": "one"}]})");
    LogCapture messages;
    // False means that the record was left as it was, with one warning telling why. Nothing is
    // thrown, so a bad translation does not keep the settings from being used.
    QVERIFY(!Settings::apply_translation(gui, translation, "t.json"));
    QCOMPARE(gui.text("a"), QString("one"));
    QCOMPARE(messages.lines(), QStringList({warning}));
}

void TestSettings::translation_file_sits_beside_the_settings_file() {
    // The language goes before the last suffix of the file name. In the second case the name has
    // no suffix and the dot in the directory x.y must not be taken for one, so ".fr" is added at
    // the end.
    QCOMPARE(Settings::translation_file_name(":resources/settings_GUI.json", "de"),
             QString(":resources/settings_GUI.de.json"));
    QCOMPARE(Settings::translation_file_name("/etc/x.y/settings", "fr"),
             QString("/etc/x.y/settings.fr"));

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"labels": [{"id": "a", "text": "one"}]})");
    file.close();
    QFile german(dir.filePath("settings.de.json"));
    QVERIFY(german.open(QIODevice::WriteOnly));
    german.write(R"({"texts": {"a": "eins"}})");
    german.close();

    // The language picks the file beside the settings: "de" finds settings.de.json. There is no
    // settings.en.json here, and "en" gives the text of the settings file itself.
    QCOMPARE(Settings::make_GUI(path, "de").text("a"), QString("eins"));
    QCOMPARE(Settings::make_GUI(path, "en").text("a"), QString("one"));
    // A language without its file keeps the English and says why.
    LogCapture messages;
    // A missing translation is milder than a missing settings file: the reader's error, which
    // make_GUI throws for the settings, becomes a warning here and the record is still returned.
    QCOMPARE(Settings::make_GUI(path, "fr").text("a"), QString("one"));
    QCOMPARE(messages.lines(),
             QStringList({"Warning: Couldn't open file: " + dir.filePath("settings.fr.json")}));
}

void TestSettings::delivered_file_entries() {
    LogCapture messages;
    const Settings::GUI gui = Settings::make_GUI(delivered);
    QCOMPARE(messages.lines(), QStringList()); // every value has its key's type
    QVERIFY(gui.valid);
    QCOMPARE(gui.circles.size(), size_t(1));
    QStringList ids;
    for (const Settings::LabelData& entry : gui.labels) {
        ids << entry.id;
    }
    // The ids are compared in file order, so adding, removing or moving a label in the delivered
    // file means changing this list as well. The order matters because a lookup takes the first
    // entry of an id.
    QCOMPARE(ids, QStringList({"2",
                               "4",
                               "5",
                               "7a",
                               "7b",
                               "7c",
                               "9",
                               "8b2",
                               "status_noDev",
                               "status_devConn",
                               "status_devRev",
                               "status_devRevUnknown",
                               "app_name",
                               "sim_mode",
                               "debug_mode",
                               "status_productNone",
                               "notice_readFailed",
                               "notice_severalUnits",
                               "notice_unitNotReady",
                               "notice_unitBusy",
                               "notice_unitLockUnusable",
                               "notice_accessDenied",
                               "notice_accessDeniedPackaged",
                               "notice_listFailed",
                               "notice_toolCannotRun",
                               "notice_diskFull",
                               "notice_fileUnwritable",
                               "notice_workingFilesMissing",
                               "notice_otherProduct",
                               "notice_unknownProduct",
                               "notice_blankOtp",
                               "notice_writeFailed",
                               "notice_written",
                               "notice_differs",
                               "notice_verifyInterrupted",
                               "notice_verifyStalled",
                               "notice_nothingWritten",
                               "notice_stopped",
                               "notice_stoppedAfterResult",
                               "notice_verified",
                               "notice_waitingForWrite",
                               "notice_stoppedAfterWrite",
                               "notice_stoppedAfterWriteFailed",
                               "notice_stoppedAfterDiffers",
                               "notice_stoppedUnchecked",
                               "stop_askTitle",
                               "stop_askText",
                               "stop_askStop",
                               "stop_askContinue",
                               "notice_imageChangedBeforeWrite",
                               "notice_imageChangedBeforeVerify",
                               "notice_toolChanged",
                               "startup_runningAlready",
                               "startup_noWorkingDir",
                               "startup_notExtracted",
                               "startup_notProven",
                               "log_title",
                               "log_notRecorded",
                               "progress_erasing",
                               "progress_writing",
                               "progress_verifying",
                               "progress_writeFailed",
                               "startup_noDisplay",
                               "startup_displayUnreachable",
                               "status_devNoAccess",
                               "status_severalUnits",
                               "status_devNotReady",
                               "status_devBusy",
                               "status_devNoAnswer",
                               "status_devUnkept",
                               "status_noListing",
                               "status_devRestarted",
                               "status_devGone",
                               "revision_inTool",
                               "revision_onUnit",
                               "record_lastUpgrade",
                               "record_outcomeVerified",
                               "record_outcomeDiffers",
                               "record_outcomeWriteFailed",
                               "record_outcomeCheckFailed",
                               "record_outcomeNotVerified",
                               "record_outcomeInterrupted",
                               "record_whyUnwritable",
                               "record_whyNewer",
                               "record_whyDamaged",
                               "record_whyWriteFailed",
                               "notice_notRecorded",
                               "notice_recordRequired",
                               "status_recordRequired",
                               "notice_writtenReplaced"}));

    // Written over three raw lines in the file.
    QCOMPARE(gui.text("4"), QString("<span style=\"font-size:20pt\">\nFirmware version:\n<br>\n"
                                    "%1</span>"));
    QCOMPARE(gui.text("4").count('\n'), 3); // two raw line breaks and one escape
    QCOMPARE(gui.text("status_noDev").count('\n'), 1);
    QCOMPARE(gui.text("status_devRev"),
             QString("<span style=\"color:#000000; font-size:9pt\">\n"
                     "Connected to a %1 with firmware version %2</span>"));
    QCOMPARE(gui.text("7c"), QString("3. Press left \"MODEL\" button\n    while connecting power "
                                     "cable"));
    // label() may be dereferenced here because the comparison of the ids above ends the test if
    // they differ, and both names are in that list. With create false the labels still carry a
    // position, which is checked along with the rest.
    compare_labels(*gui.label("sim_mode"),
                   label("sim_mode", {480, 407}, -1, "", "Simulator mode", false, true));
    compare_labels(*gui.label("app_name"), label("app_name", {480, 387}, -1, "", "", false, true));
}

void TestSettings::delivered_file_text_forms() {
    const Settings::GUI gui = Settings::make_GUI(delivered);
    // The colour is printed in lower case with alpha first, so 60 is the opacity and ff4040 the
    // red, green and blue.
    QCOMPARE(QString(gui.circles[0]),
             QString("Circle 'Head-button': (298,290), r=20, w=5, color=#60ff4040"));
    // The form shows (-1,-1) because this entry has no position of its own, in contrast to 7a
    // below, which is created at (37,320).
    QCOMPARE(
        QString(*gui.label("8b2")),
        QString("Label '8b2': (-1,-1) {no-create} font='':-1: '5. Click here to start upgrade'"));
    QCOMPARE(QString(*gui.label("7a")),
             QString("Label '7a': (37,320) {} font='':-1: '1. Disconnect power cable'"));
}

// Supplies main(), which creates the application object and runs the slots. The moc file is
// included after it because a class with Q_OBJECT defined in a source file needs its generated
// code in this same translation unit.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
