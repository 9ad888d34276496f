#include "carried_files.h"
#include "files.h"
#include "firmware_image.h"

#include <QCryptographicHash>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

// The proofs against the program's real resources: the digests compiled in are those of the
// files the resources hold, and nothing else passes.
class TestCarriedFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = scratch.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            return QString();
        }
        return path;
    }

    // Writes in place, as an editor or a stray program would: the same inode.
    static bool write_at(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size() &&
               file.resize(bytes.size());
    }

private slots:
    void digests_are_those_of_the_resources_data() {
        QTest::addColumn<int>("id");
        QTest::newRow("firmware.bin") << int(Files::desired_FW_bin);
        QTest::newRow("firmware.dfu") << int(Files::desired_FW_dfu);
        QTest::newRow("dfu-util") << int(Files::dfu_util_executable);
        QTest::newRow("libusb") << int(Files::libusb_library);
    }

    void digests_are_those_of_the_resources() {
        QFETCH(int, id);
        const QByteArray resource = Files::carried_resource(Files::ID(id));
        QVERIFY(resource.size() > 1000);
        QCOMPARE(Files::carried_size(Files::ID(id)), qint64(resource.size()));
        QCOMPARE(Files::carried_sha256(Files::ID(id)),
                 QCryptographicHash::hash(resource, QCryptographicHash::Sha256).toHex());
    }

    void files_read_back_are_not_carried() {
        QVERIFY(Files::carried_sha256(Files::uploaded_FW_bin).isEmpty());
        QCOMPARE(Files::carried_size(Files::uploaded_OTP_bin), qint64(-1));
        const QString path = write("uploaded.bin", "anything");
        QCOMPARE(Files::prove_file(path, Files::uploaded_FW_bin).proof, Files::Proof::differs);
    }

    void only_the_carried_image_is_proven_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<int>("proof");

        const QByteArray image = Files::carried_resource(Files::desired_FW_bin);
        QByteArray changed = image;
        changed[0x20000] = char(changed[0x20000] ^ 0x01);
        ImageGen::FirmwareOptions other;
        other.info.type = 43;
        other.info.revision = "J1";
        QTest::newRow("the carried image") << image << int(Files::Proof::proven);
        QTest::newRow("one byte changed") << changed << int(Files::Proof::differs);
        QTest::newRow("another product's image")
            << ImageGen::firmware_image(other) << int(Files::Proof::differs);
        QTest::newRow("cut to 1000 bytes") << image.left(1000) << int(Files::Proof::differs);
        QTest::newRow("one byte longer") << image + '\0' << int(Files::Proof::differs);
        QTest::newRow("missing") << QByteArray() << int(Files::Proof::missing);
    }

    void only_the_carried_image_is_proven() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, proof);
        const QString path =
            bytes.isEmpty() ? scratch.filePath("absent.bin") : write("image.bin", bytes);
        QVERIFY(!path.isEmpty());
        const Files::ProvenFile proven = Files::prove_file(path, Files::desired_FW_bin);
        QCOMPARE(int(proven.proof), proof);
        // The proven bytes are handed on; nothing of a file that is not proven is.
        QCOMPARE(proven.bytes, proof == int(Files::Proof::proven) ? bytes : QByteArray());
    }

    // A pipe in the image's place, which no one writes to, neither blocks nor passes.
    void pipe_in_the_image_place_is_not_proven() {
        const QString path = scratch.filePath("pipe.bin");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(Files::prove_file(path, Files::desired_FW_bin).proof, Files::Proof::differs);
    }

    // A copy proven once is hashed again only when it changed; any change shows, even one
    // that keeps the size and puts the modification time back.
    void changed_tool_is_noticed_without_hashing_every_time() {
        const QString path = Files::working_path("dfu-util");
        QFile::remove(path);
        const QByteArray tool = Files::carried_resource(Files::dfu_util_executable);
        QVERIFY(write_at(path, tool));
        QCOMPARE(Files::prove_working_file_if_changed(Files::dfu_util_executable),
                 Files::Proof::proven);
        QTest::qWait(1100); // older than a second: remembered from now on
        QCOMPARE(Files::prove_working_file_if_changed(Files::dfu_util_executable),
                 Files::Proof::proven);
        QCOMPARE(Files::prove_working_file_if_changed(Files::dfu_util_executable),
                 Files::Proof::proven);

        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        QByteArray changed = tool;
        changed[1000] = char(changed[1000] ^ 0x01);
        QVERIFY(write_at(path, changed));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        QCOMPARE(Files::prove_working_file_if_changed(Files::dfu_util_executable),
                 Files::Proof::differs);

        QVERIFY(write_at(path, tool));
        QCOMPARE(Files::prove_working_file_if_changed(Files::dfu_util_executable),
                 Files::Proof::proven);
        QVERIFY(QFile::remove(path));
        QCOMPARE(Files::prove_working_file_if_changed(Files::dfu_util_executable),
                 Files::Proof::missing);
    }

    void extraction_proves_every_copy() {
        const Files::Extraction done = Files::extract_and_prove(
            {Files::desired_FW_bin, Files::dfu_util_executable, Files::libusb_library});
        QCOMPARE(int(done.outcome), int(Files::Extraction::done));
        QCOMPARE(Files::prove_working_file(Files::dfu_util_executable).proof, Files::Proof::proven);

        // The copy exists already: it is not made again, and the outcome says so.
        const Files::Extraction again = Files::extract_and_prove({Files::desired_FW_bin});
        QCOMPARE(int(again.outcome), int(Files::Extraction::not_extracted));
    }
};

QTEST_GUILESS_MAIN(TestCarriedFiles)
#include "test_carried_files.moc"
