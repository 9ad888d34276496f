// The progress parser, fed dfu-util 0.11's own output whole, split at every byte and byte by byte,
// and fed the odd cases a pipe or another tool version may bring.

#include "dfu_util_progress_captures.h"
#include "progress_parser.h"

#include <QtTest>

using DFU::ProgressParser;
using DFU::TransferPhase;
using DFU::TransferProgress;

namespace {

// The phase value is used as an index, so this table relies on none, erasing, writing and reading
// being 0 to 3 in that order. A phase added to the enumeration needs an entry here, or the read
// runs past the end.
QString text_of(const TransferProgress& update) {
    static const char* const names[] = {"none", "erasing", "writing", "reading"};
    return QString("%1 %2").arg(names[int(update.phase)]).arg(update.percent);
}

QStringList texts_of(const std::vector<TransferProgress>& updates) {
    QStringList texts;
    for (const TransferProgress& update : updates)
        texts << text_of(update);
    return texts;
}

// Each call uses a new parser, so a half update at the end of a stream cannot leak into the next
// case. What is returned comes from a single feed.
QStringList parse_whole(const QByteArray& stream) {
    ProgressParser parser;
    return texts_of(parser.feed(stream));
}

// dfu-util's bar is 25 steps wide, so a transfer shows every fourth percent; it prints once more
// when a second has passed within a step (the `extra` percentages).
QStringList steps(const QString& phase, const QList<int>& extra = {}) {
    // The regular steps 0, 4, 8 up to 100 give 26 entries. With the extras 17 and 42 the writing
    // list has 28, and sorting puts 17 between 16 and 20.
    QList<int> percents = extra;
    for (int percent = 0; percent <= 100; percent += 4)
        percents << percent;
    std::sort(percents.begin(), percents.end());
    QStringList texts;
    for (int percent : percents)
        texts << phase + " " + QString::number(percent);
    return texts;
}

} // namespace

class TestProgressParser : public QObject {
    Q_OBJECT

private slots:
    // Also serves as the data for the two split tests below, so a stream added here is checked
    // whole, cut in two and byte by byte.
    void captured_streams_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("download: erase, then write")
            << QByteArray(captured::download) << steps("erasing") + steps("writing", {17, 42});
        QTest::newRow("upload of the flash")
            << QByteArray(captured::upload) << steps("reading", {97});
        QTest::newRow("upload of the OTP block")
            << QByteArray(captured::otp_upload) << QStringList{"reading 0", "reading 100"};
        // Writing 0 is expected twice because equal updates are not merged: each one the tool
        // prints is reported.
        QTest::newRow("download cut short, no line end")
            << QByteArray(captured::download_cut_short)
            << QStringList{"writing 0",  "writing 0",  "writing 4",  "writing 8",
                           "writing 12", "writing 16", "writing 20", "writing 24",
                           "writing 28", "writing 32", "writing 36"};
    }

    void captured_streams() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QCOMPARE(parse_whole(stream), expected);
    }

    // A pipe may cut anywhere, also inside an update; the parser must give the same updates.
    void captured_streams_split_at_every_byte_data() { captured_streams_data(); }

    void captured_streams_split_at_every_byte() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        // The upper bound is inclusive, so the first and the last cut feed one empty part and the
        // whole stream. An empty feed must change nothing.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            // A new parser for each cut keeps the text of the previous cut out of this one.
            ProgressParser parser;
            QStringList got = texts_of(parser.feed(stream.left(cut)));
            got += texts_of(parser.feed(stream.mid(cut)));
            // QFAIL is used instead of QCOMPARE so that the message names the byte at which the
            // cut went wrong.
            if (got != expected)
                QFAIL(qPrintable(QString("cut at byte %1: %2").arg(cut).arg(got.join(", "))));
        }
    }

    void captured_streams_byte_by_byte_data() { captured_streams_data(); }

    void captured_streams_byte_by_byte() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        ProgressParser parser;
        QStringList got;
        // One parser takes the whole stream here, so its state has to survive many calls that
        // complete nothing.
        for (const char c : stream)
            got += texts_of(parser.feed(QByteArray(1, c)));
        QCOMPARE(got, expected);
        // After the last byte, latest() still gives the final update, even when that byte itself
        // completed none.
        QCOMPARE(text_of(parser.latest()), expected.last());
    }

    // An update is returned by the call whose bytes complete it, not before and not again.
    void update_is_returned_once_when_complete() {
        ProgressParser parser;
        // The percentage is already readable, but the byte count may still follow, so the update
        // is held back and latest() stays at none.
        QVERIFY(parser.feed("\rErase   \t[=====                    ]  20%").empty());
        QCOMPARE(parser.latest().phase, TransferPhase::none);
        // The count 81920 is cut into 819 and 20; digits alone do not complete the update, the
        // word bytes does.
        QVERIFY(parser.feed("        819").empty());
        QCOMPARE(texts_of(parser.feed("20 bytes")), QStringList{"erasing 20"});
        // The line end would complete an update without a count. This one has been returned
        // already, so it must not come a second time.
        QVERIFY(parser.feed("\n").empty());
        QVERIFY(parser.feed("Erase    done.\n").empty());
        // The closing line has no bar or percentage and leaves the last update as it was.
        QCOMPARE(text_of(parser.latest()), QString("erasing 20"));
    }

    void odd_input_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing") << QByteArray() << QStringList();
        QTest::newRow("no progress at all")
            << QByteArray("dfu-util 0.11\n\nOpening DFU capable USB device...\n"
                          "Device ID 0483:df11\nDownload done.\nFile downloaded successfully\n")
            << QStringList();
        QTest::newRow("updates on lines of their own")
            << QByteArray("Download\t[=====                    ]  20%        81920 bytes\n"
                          "Download\t[==========               ]  40%       161792 bytes\n")
            << QStringList{"writing 20", "writing 40"};
        // Without a count, the line end is the sign that nothing more follows the percentage.
        QTest::newRow("update without count, ended by a line end")
            << QByteArray("\rUpload\t[===      ]  33%\n") << QStringList{"reading 33"};
        // A carriage return completes an update just as a line feed does; the last one here is
        // needed for the 66 to be reported.
        QTest::newRow("update without count, ended by the next update")
            << QByteArray("\rUpload\t[===      ]  33%\rUpload\t[======   ]  66%\r")
            << QStringList{"reading 33", "reading 66"};
        // The same text as a finished update, but more could still arrive, so it stays pending.
        QTest::newRow("update without count, never ended")
            << QByteArray("\rUpload\t[===  ]  33%") << QStringList();
        // The second number has 20 digits and does not fit into 64 bits, so a plain conversion
        // would fail or wrap; it must be limited to 100 as well.
        QTest::newRow("percentage above 100 reads as 100")
            << QByteArray("\rDownload\t[=========================] 250%       402612 bytes"
                          "\rDownload\t[=========================] 99999999999999999999% 1 bytes")
            << QStringList{"writing 100", "writing 100"};
        QTest::newRow("CR LF line ends")
            << QByteArray("Erase   \t[==                       ]   8%        32768 bytes\r\n")
            << QStringList{"erasing 8"};
        QTest::newRow("text before the phase word is no update")
            << QByteArray("\rWarning: Download\t[==   ]  8%        32768 bytes\n") << QStringList();
        QTest::newRow("text after the percentage is no update")
            << QByteArray("\rDownload\t[==   ]   8% of the image\n") << QStringList();
        // Three lines that each lack one part: the bar, the percent sign and a known phase word.
        QTest::newRow("no bar, no percent sign, unknown phase")
            << QByteArray(
                   "\rDownload 45%\rDownload\t[==   ] 45 1 bytes\rVerify\t[==  ] 45% 1 bytes")
            << QStringList();
        // The lengths 6 and 8 are passed explicitly because the literals contain NUL bytes, at
        // which a QByteArray made from a plain string would end.
        QTest::newRow("garbage and NUL bytes around an update")
            << QByteArray("\x01\xff\x00zz\r", 6) + "Upload\t[=   ]   4%        16384 bytes" +
                   QByteArray("\x00\x00\n%%[]=", 8)
            << QStringList{"reading 4"};
        // The line is longer than the parser keeps, though well formed. The carriage return starts
        // afresh, so the loss is limited to that one update.
        QTest::newRow("an overlong line is dropped, the next update counts")
            << QByteArray("Download\t[") + QByteArray(4000, '=') + "]  50% 1 bytes" +
                   "\rDownload\t[=====]  60% 2 bytes"
            << QStringList{"writing 60"};
        // The done line between the phases yields nothing, and the first writing update counts
        // without a line end because its byte count is complete.
        QTest::newRow("phase done lines in between")
            << QByteArray("\rErase   \t[=========================] 100%       402612 bytes\n"
                          "Erase    done.\n"
                          "\rDownload\t[                         ]   0%            0 bytes")
            << QStringList{"erasing 100", "writing 0"};
    }

    void odd_input() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QCOMPARE(parse_whole(stream), expected);
    }

    // Two parsers share nothing: a half update in one does not complete in the other.
    void parsers_are_independent() {
        ProgressParser first;
        ProgressParser second;
        // The first parser waits with a count cut after 491; the rest, 52 bytes, goes to the other
        // parser first and means nothing there.
        QVERIFY(first.feed("\rUpload\t[===  ]  12%      491").empty());
        QVERIFY(second.feed("52 bytes").empty());
        QCOMPARE(texts_of(first.feed("52 bytes")), QStringList{"reading 12"});
        QCOMPARE(second.latest().phase, TransferPhase::none);
    }
};

QTEST_GUILESS_MAIN(TestProgressParser)
#include "test_progress_parser.moc"
