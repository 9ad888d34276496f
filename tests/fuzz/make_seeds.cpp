/*
 * Generates starting inputs for the fuzz targets, one function per target, each passing its bytes
 * to a shared write helper. The program takes an output directory and a settings file to copy.
 * Results are chained with &&, so the first failure skips the seeds after it and gives exit code
 * 1; a wrong argument count gives 2.
 */
#include "firmware_image.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

// Writes the seed corpora of the fuzz targets into the directory given as the one argument:
// <dir>/<target>/<seed>. Blocks and images come from the image generator, texts are written
// the way dfu-util writes them.
namespace {

// Set by main before the first generator runs, because every write builds its path from it.
QString root;

// The result of mkpath is not checked here: if the folder is missing, opening the file fails and
// that is reported. An existing seed of the same name is overwritten, and a short write counts as
// failure.
bool write(const QString& target, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(root + "/" + target);
    QFile file(root + "/" + target + "/" + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One line for one alternate of a unit; alt % 4 keeps the index inside the four names. The name
// and serial go into a single arg call, so a percent sign in the name could not be taken for the
// serial's placeholder.
QByteArray listing_line(const QString& serial, int alt, const QString& version = "2200") {
    const char* const names[] = {"@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg",
                                 "@Option Bytes  /0x1FFFC000/01*016 e",
                                 "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
                                 "@Device Feature/0xFFFF0000/01*004 e"};
    return QString("Found DFU: [0483:df11] ver=%1, devnum=12, cfg=1, intf=0, path=\"1-1.2\", "
                   "alt=%2, name=\"%3\", serial=\"%4\"\n")
        .arg(version)
        .arg(alt)
        .arg(names[alt % 4], serial)
        .toUtf8();
}

bool listings() {
    const QByteArray banner = "dfu-util 0.11\n\nCopyright 2005-2009 Weston Schmidt\n\n";
    QByteArray one = banner, two = banner, unknown = banner;
    // Alternates run from 3 down to 0. In the two-unit text the serials alternate line by line, A1
    // then B2 for each alternate, so a parser has to group eight lines into two units.
    for (int alt = 3; alt >= 0; --alt) {
        one += listing_line("206D32A3524E", alt);
        two += listing_line("A1", alt) + listing_line("B2", alt);
        unknown += listing_line("UNKNOWN", alt);
    }
    const QByteArray runtime = banner + "Found Runtime: [0483:5740] ver=0200, devnum=3, cfg=1, "
                                        "intf=0, path=\"1-2\", alt=0, name=\"UNKNOWN\", "
                                        "serial=\"UNKNOWN\"\n";
    return write("listing_parser", "one_unit", one) && write("listing_parser", "two_units", two) &&
           write("listing_parser", "unknown_serial", unknown) &&
           write("listing_parser", "runtime", runtime) &&
           write("listing_parser", "banner_only", banner);
}

// The options carry over from seed to seed: the blank block is requested with type 42 and offset
// 496 still set. Offset 496 leaves 16 bytes before the end of a 512-byte block.
bool otp_blocks() {
    ImageGen::OtpOptions otp;
    bool ok = write("otp_block", "type_3", ImageGen::otp_block(otp));
    otp.type = 42;
    otp.offset = 496;
    ok = ok && write("otp_block", "unknown_type_last_offset", ImageGen::otp_block(otp));
    otp.blank = true;
    return ok && write("otp_block", "blank", ImageGen::otp_block(otp));
}

bool firmware_blocks() {
    ImageGen::FirmwareOptions firmware;
    firmware.size = 2048; // what is read back from a unit
    bool ok = write("fw_info_block", "image_head", ImageGen::firmware_image(firmware));
    ok = ok && write("fw_info_block", "block_only", ImageGen::info_block(firmware.info));
    // Changed only after the first two seeds are written, so those keep the default details and
    // name.
    firmware.info.details.resize(2);
    firmware.info.name = QString(40, 'N');
    firmware.block_offset = 0;
    return ok && write("fw_info_block", "long_name", ImageGen::firmware_image(firmware));
}

bool products() {
    // The explicit length of 4 matters for the second seed, whose zero byte would otherwise end
    // the string after one byte. The two texts are also four bytes long, so they reach the raw
    // record path as well as the text lookup.
    return write("product_lookups", "morv", QByteArray("\x03\xff\xff\xff", 4)) &&
           write("product_lookups", "unknown", QByteArray("\x42\x00\xff\xff", 4)) &&
           write("product_lookups", "id", "NESK") && write("product_lookups", "lower", "morv");
}

// Returns false if the delivered file cannot be opened. The second seed is well-formed JSON with
// unexpected values, such as a number as id and a string as x, so it gets past the syntax check to
// the reading of the fields.
bool settings(const QString& delivered) {
    QFile file(delivered);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return write("settings_reader", "delivered", file.readAll()) &&
           write("settings_reader", "wrong_types",
                 R"({"labels": [{"id": 5, "position": {"x": "1", "y": 2.5}, "create": 1}],
                     "circles": [{"color": "#12345", "center": []}]})");
}

bool progress() {
    QByteArray download = "Opening DFU capable USB device...\n";
    for (int percent = 0; percent <= 100; percent += 20) {
        // The bar is always 25 characters wide, one sign per 4 percent: 60 gives 15 signs and 10
        // spaces. Each update starts with a carriage return, as a redrawn terminal line does.
        const QByteArray bar = QByteArray(percent / 4, '=') + QByteArray(25 - percent / 4, ' ');
        download += "\rErase   \t[" + bar + "] " + QByteArray::number(percent).rightJustified(3) +
                    "%        " + QByteArray::number(percent * 4026) + " bytes";
    }
    download += "\nErase    done.\n";
    download += "\rDownload\t[==========               ]  40%       161792 bytes";
    download += "\nDownload done.\nFile downloaded successfully\n";
    const QByteArray upload = "\rUpload\t[===                      ]  12%        49152 bytes"
                              "\rUpload\t[=========================] 100%       402612 bytes\n"
                              "Upload done.\n";
    // The first byte is the length of every read.
    return write("progress_parser", "download_whole", "\x00" + download) &&
           write("progress_parser", "download_in_7s", "\x07" + download) &&
           write("progress_parser", "upload_in_1s", "\x01" + upload);
}

// Packs one control transfer, low byte first, with index 0: value 0x0304 becomes 04 03. For
// host-to-device requests, length must equal the size of data, since the target takes that many
// bytes before it looks for the next packet. Device-to-host requests must carry no data, or it
// would be read as another packet.
QByteArray setup(uint8_t type, uint8_t request, uint16_t value, uint16_t length,
                 const QByteArray& data = {}) {
    const char packet[8] = {
        char(type), char(request),       char(value & 0xff), char(value >> 8), 0,
        0,          char(length & 0xff), char(length >> 8)};
    return QByteArray(packet, 8) + data;
}

bool control_requests() {
    const QByteArray status = setup(0xa1, 3, 0, 6);
    // A command byte followed by the address, low byte first: 00 00 00 08 is 0x08000000, the start
    // of internal flash in the listing. The length 5 keeps the zero bytes.
    const QByteArray set_address = setup(0x21, 1, 0, 5, QByteArray("\x21\x00\x00\x00\x08", 5));
    const QByteArray erase = setup(0x21, 1, 0, 5, QByteArray("\x41\x00\x00\x00\x08", 5));
    const QByteArray program = setup(0x21, 1, 2, 64, QByteArray(64, '\x33'));
    const QByteArray abort = setup(0x21, 6, 0, 0);
    const QByteArray upload = setup(0xa1, 2, 2, 2048);
    const QByteArray descriptor = setup(0x80, 6, 0x0300 | 4, 255);
    // The two leading bytes pick the alternate and the faults; 02 01 selects alternate 2 with the
    // stall fault. Each download is followed by two status requests, because in this protocol the
    // first starts the operation and the second reads its outcome. The descriptor request of
    // length 0 makes the target pass a null buffer.
    return write("vunit_control", "read_flash",
                 QByteArray("\x00\x00", 2) + set_address + status + status + abort + upload) &&
           write("vunit_control", "erase_and_program",
                 QByteArray("\x00\x00", 2) + set_address + status + status + erase + status +
                     status + program + status + status) &&
           write("vunit_control", "descriptor_without_buffer",
                 QByteArray("\x00\x00", 2) + setup(0x80, 6, 0x0303, 0)) &&
           write("vunit_control", "otp_stalled",
                 QByteArray("\x02\x01", 2) + setup(0xa1, 2, 2, 512) + status + descriptor);
}

} // namespace

int main(int argc, char** argv) {
    // The program name counts too, so 3 means two arguments.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR SETTINGS_FILE\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    const bool ok = listings() && otp_blocks() && firmware_blocks() && products() &&
                    settings(QString::fromLocal8Bit(argv[2])) && progress() && control_requests();
    return ok ? 0 : 1;
}
