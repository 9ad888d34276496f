// The package's files as installed: run by check-package.sh on the tree that dpkg-deb -x
// unpacked into VELANTO_PACKAGE_ROOT, far from the source and build trees.

#include "app_under_test.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const int wait_ms = 60000;
const QString rules_dir = "usr/lib/udev/rules.d";
const QString rule_name = "70-velanto-dfu.rules";
// udev's rule that turns the uaccess tag into the device's access list for the seat's user.
const QString seat_late_rules = "73-seat-late.rules";

QString quoted(const QString& text) {
    return "\"" + text + "\"";
}

// One key of a udev rule line: KEY{attribute} OPERATOR "value".
struct RuleKey {
    QString key;
    QString op;
    QString value;
    bool operator==(const RuleKey& other) const {
        return key == other.key && op == other.op && value == other.value;
    }
};

// The rule lines of a rules file (comments and blank lines dropped, continued lines joined),
// each as its keys; an empty list for a line that does not parse.
QList<QList<RuleKey>> parse_rules(const QString& text) {
    static const QRegularExpression key_pattern(
        "^\\s*([A-Z_]+(?:\\{[^}]*\\})?)\\s*(==|!=|\\+=|-=|:=|=)\\s*\"([^\"]*)\"\\s*(,|$)");
    QList<QList<RuleKey>> rules;
    const QString joined = QString(text).replace(QRegularExpression(R"(\\\n)"), " ");
    for (const QString& raw : joined.split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        QList<RuleKey> keys;
        QStringRef rest(&line);
        while (!rest.trimmed().isEmpty()) {
            const QRegularExpressionMatch match = key_pattern.match(rest.toString());
            if (!match.hasMatch()) {
                keys.clear();
                break;
            }
            keys.append({match.captured(1), match.captured(2), match.captured(3)});
            rest = rest.mid(match.capturedLength());
        }
        rules.append(keys);
    }
    return rules;
}

// True when one rule matches a USB device 0483:df11 (sysfs writes the ids in lower case)
// and tags it for the logged-in user.
bool grants_bootloader_access(const QString& rules_text) {
    const RuleKey subsystem{"SUBSYSTEM", "==", "usb"};
    const RuleKey uaccess{"TAG", "+=", "uaccess"};
    for (const QList<RuleKey>& keys : parse_rules(rules_text)) {
        auto has = [&](const RuleKey& wanted) { return keys.contains(wanted); };
        auto has_id = [&](const QString& name, const QString& value) {
            return has({"ATTRS{" + name + "}", "==", value}) ||
                   has({"ATTR{" + name + "}", "==", value});
        };
        if (has(subsystem) && has_id("idVendor", "0483") && has_id("idProduct", "df11") &&
            has(uaccess)) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestInstalledPackage : public QObject {
    Q_OBJECT

    QString root_;

    QString installed(const QString& path) const { return QDir(root_).filePath(path); }

private slots:
    void initTestCase() {
        root_ = qEnvironmentVariable("VELANTO_PACKAGE_ROOT");
        QVERIFY2(!root_.isEmpty(), "VELANTO_PACKAGE_ROOT names no unpacked package");
        QVERIFY2(QFileInfo(installed("usr/bin/velanto-upgrade")).isExecutable(), qPrintable(root_));
    }

    // The checker itself, on the installed rule and on rules that must not pass.
    void rule_checker_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("grants");
        const QString usb = R"(SUBSYSTEM=="usb", )";
        const QString ids = R"(ATTRS{idVendor}=="0483", ATTRS{idProduct}=="df11", )";
        QTest::newRow("vendor, product, uaccess") << usb + ids + R"(TAG+="uaccess")" << true;
        QTest::newRow("continued line") << usb + ids + "\\\n    " + R"(TAG+="uaccess")" << true;
        QTest::newRow("without uaccess") << usb + ids + R"(MODE="0660")" << false;
        QTest::newRow("tag assigned, not added") << usb + ids + R"(TAG="uaccess")" << false;
        QTest::newRow("other product")
            << usb + R"(ATTRS{idVendor}=="0483", ATTRS{idProduct}=="df12", TAG+="uaccess")"
            << false;
        QTest::newRow("upper-case product")
            << usb + R"(ATTRS{idVendor}=="0483", ATTRS{idProduct}=="DF11", TAG+="uaccess")"
            << false;
        QTest::newRow("not USB") << R"(SUBSYSTEM=="tty", )" + ids + R"(TAG+="uaccess")" << false;
        QTest::newRow("commented out") << "# " + usb + ids + R"(TAG+="uaccess")" << false;
        QTest::newRow("unparsable") << usb + ids + R"(TAG+="uaccess" junk)" << false;
    }
    void rule_checker() {
        QFETCH(QString, rules);
        QFETCH(bool, grants);
        QCOMPARE(grants_bootloader_access(rules), grants);
    }

    void udev_rule_grants_the_user_access_to_the_bootloader() {
        const QStringList files = QDir(installed(rules_dir)).entryList({"*.rules"}, QDir::Files);
        QCOMPARE(files, QStringList{rule_name});
        QVERIFY2(rule_name < seat_late_rules, "the tag must be set before the seat rules run");
        QFile rule(installed(rules_dir + "/" + rule_name));
        QVERIFY(rule.open(QIODevice::ReadOnly));
        QVERIFY(grants_bootloader_access(QString::fromUtf8(rule.readAll())));
    }

    // The installed program in simulator mode, with the installed script and images only.
    void simulator_run_reaches_the_verified_state() {
        QTemporaryDir sim;
        QVERIFY(sim.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VELANTO_SIM_IMAGES");
        env.insert("VELANTO_SIM_DIR", sim.filePath("state"));
        env.insert("VELANTO_SIM_FAST", "1");
        env.insert("VELANTO_SIM_RETURN_DELAY_MS", "300");
        AppUnderTest app(installed("usr/bin/velanto-upgrade"), {"-s"}, env);
        QVERIFY(app.started());

        const QString script = installed("usr/share/velanto-upgrade/dfu-util_simulator.sh");
        QVERIFY2(app.wait_for_log("Start  " + quoted(script), wait_ms) >= 0,
                 qPrintable(app.log().join('\n')));
        const int b2 = app.wait_for_log(quoted("SM_B: entered B2: Conn. to (DFU-SE) dev. with "
                                               "diff. FW rev."),
                                        wait_ms);
        QVERIFY2(b2 >= 0, qPrintable(app.log().join('\n')));
        QVERIFY(app.click_install_button());
        const int matches = app.wait_for_log("Uploaded FW matches", wait_ms, b2 + 1);
        QVERIFY2(matches >= 0, qPrintable(app.log().join('\n')));
        QVERIFY2(app.wait_for_log(quoted("SM_B: entered B6: FW in dev. matches"), wait_ms,
                                  matches + 1) >= 0,
                 qPrintable(app.log().join('\n')));
        const QString shot = qEnvironmentVariable("VELANTO_PACKAGE_SCREENSHOT");
        if (!shot.isEmpty()) {
            QVERIFY(app.screenshot(shot));
        }
        QCOMPARE(app.finish(), AppUnderTest::exit_status_after_sigterm);

        for (const QString& line : app.log()) {
            QVERIFY2(!line.contains(VELANTO_SOURCE_DIR) && !line.contains(VELANTO_BUILD_DIR),
                     qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstalledPackage)
#include "test_installed_package.moc"
