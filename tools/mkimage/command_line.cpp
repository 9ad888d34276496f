/*
 * Turns the argument list into a Command in one pass. The first argument picks the kind, and each
 * later option overwrites one default in the matching options struct, so what is not given keeps
 * its default and a repeated option's last value counts. Values are range-checked as they are
 * read, while checks that involve the whole command wait until the loop is done. The first error
 * ends parsing with a message in `error`.
 */
#include "command_line.h"

#include <algorithm>

namespace ImageGen {

namespace {

// Decimal, or hexadecimal with a 0x prefix.
std::optional<int> parse_int(const QString& text) {
    bool ok = false;
    // The base is given explicitly, so a leading zero does not mean octal: "010" is 10. Text that
    // is empty, malformed or too large for an int, such as 0xFFFFFFFF, leaves ok false.
    const int value = text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                 : text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<quint8> parse_byte(const QString& text) {
    const auto value = parse_int(text);
    // The range is checked before the cast, which would silently turn 256 into 0.
    if (!value || *value < 0 || *value > 0xFF)
        return std::nullopt;
    return quint8(*value);
}

// "a,b,c", each a hexadecimal byte with or without 0x.
std::optional<std::array<quint8, 3>> parse_reserved(const QString& text) {
    // Empty parts are kept, so "1,,2" has three parts and fails on the middle one. Unlike --type,
    // a bare number is hexadecimal here: "10" means 16.
    const QStringList parts = text.split(',');
    if (parts.size() != 3)
        return std::nullopt;
    std::array<quint8, 3> bytes{};
    for (int i = 0; i < 3; ++i) {
        QString part = parts[i].trimmed();
        if (part.startsWith("0x", Qt::CaseInsensitive))
            part = part.mid(2);
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.isEmpty() || value > 0xFF)
            return std::nullopt;
        bytes[i] = quint8(value);
    }
    return bytes;
}

// Keeps the revision's second copy, in the details, in step with the field. A block without a
// "Tag" detail stays as it is; none is added.
void set_tag(InfoBlock& info, const QString& revision) {
    auto tag = std::find_if(info.details.begin(), info.details.end(),
                            [](const auto& pair) { return pair.first == "Tag"; });
    if (tag != info.details.end())
        tag->second = revision;
}

} // namespace

// The defaults quoted here are typed in by hand and have to be updated along with those in
// InfoBlock and the options structs.
QString usage_text() {
    return QStringLiteral(
        "usage:\n"
        "  velanto-mkimage firmware --out FILE [--type N] [--reserved a,b,c] [--name S]\n"
        "                  [--revision S] [--block-offset N] [--size N] [--change-byte N]\n"
        "  velanto-mkimage otp --out FILE [--blank] [--type N] [--reserved a,b,c] [--offset N]\n"
        "\n"
        "N is decimal or 0x-prefixed hexadecimal; a,b,c are hexadecimal bytes.\n"
        "firmware: a raw image with the firmware information block (default: 402612 bytes,\n"
        "  block at 428, product 03 FF FF FF, name KAL40, revision C2); --revision also\n"
        "  sets the Tag detail; --block-offset -1 writes no block; --change-byte flips\n"
        "  one byte of the finished image.\n"
        "otp: a 512-byte OTP area with one record at --offset (default 0); --blank leaves\n"
        "  it all 0xFF.\n");
}

std::optional<Command> parse_command_line(const QStringList& arguments, QString& error) {
    if (arguments.isEmpty()) {
        error = "missing command (firmware or otp)";
        return std::nullopt;
    }
    Command command;
    if (arguments[0] == "firmware") {
        command.kind = Command::Kind::firmware;
    } else if (arguments[0] == "otp") {
        command.kind = Command::Kind::otp;
    } else {
        error = QString("unknown command '%1'").arg(arguments[0]);
        return std::nullopt;
    }
    const bool firmware = command.kind == Command::Kind::firmware;
    InfoBlock& info = command.firmware.info;

    for (int i = 1; i < arguments.size(); ++i) {
        const QString option = arguments[i];
        // --blank takes no value, so it has to be handled before the check for a following
        // argument; otherwise it would fail as the last option.
        if (!firmware && option == "--blank") {
            command.otp.blank = true;
            continue;
        }
        // Names have not been checked yet at this point, so the message covers both a misspelt
        // last option and a known one without its value.
        if (i + 1 >= arguments.size()) {
            error = QString("option '%1' is unknown or lacks its value").arg(option);
            return std::nullopt;
        }
        // Takes the next argument whatever it looks like: after --name, even "--size" is read as
        // the name.
        const QString value = arguments[++i];
        const auto bad_value = [&] {
            error = QString("bad value '%1' for %2").arg(value, option);
            return std::nullopt;
        };
        if (option == "--out") {
            if (value.isEmpty())
                return bad_value();
            command.out = value;
        } else if (option == "--type") {
            // --type and --reserved exist for both commands; the conditional below selects the
            // field of the active one to assign to.
            const auto type = parse_byte(value);
            if (!type)
                return bad_value();
            (firmware ? info.type : command.otp.type) = *type;
        } else if (option == "--reserved") {
            const auto reserved = parse_reserved(value);
            if (!reserved)
                return bad_value();
            (firmware ? info.reserved : command.otp.reserved) = *reserved;
        } else if (firmware && option == "--name") {
            info.name = value;
        } else if (firmware && option == "--revision") {
            info.revision = value;
            set_tag(info, value);
        } else if (firmware && option == "--block-offset") {
            // -1 is let through as the request for no block. An offset past the end of the image
            // is accepted too, and then no block is written.
            const auto offset = parse_int(value);
            if (!offset || *offset < -1)
                return bad_value();
            command.firmware.block_offset = *offset;
        } else if (firmware && option == "--size") {
            const auto size = parse_int(value);
            if (!size || *size < 0)
                return bad_value();
            command.firmware.size = *size;
        } else if (firmware && option == "--change-byte") {
            const auto at = parse_int(value);
            if (!at || *at < 0)
                return bad_value();
            command.firmware.change_byte_at = *at;
        } else if (!firmware && option == "--offset") {
            const auto offset = parse_int(value);
            // Only the start has to lie inside the area: 511 is allowed, although just one byte of
            // the record fits there.
            if (!offset || *offset < 0 || *offset >= otp_block_size)
                return bad_value();
            command.otp.offset = *offset;
        } else {
            // Options of the other command end up here as well, such as --offset with firmware.
            error = QString("unknown option '%1'").arg(option);
            return std::nullopt;
        }
    }
    if (command.out.isEmpty()) {
        error = "--out FILE is required";
        return std::nullopt;
    }
    // Checked after the loop because --size may follow --change-byte. With --size 100 the last
    // valid position is 99. The default of -1 passes even for an image of size 0.
    if (firmware && command.firmware.change_byte_at >= command.firmware.size) {
        error = "--change-byte lies beyond the end of the image";
        return std::nullopt;
    }
    return command;
}

} // namespace ImageGen
