/*
 * Assembles test and resource images as byte arrays by laying pieces over a prepared background. A
 * firmware image starts as filler of the full size, then gets the vector table, the information
 * block and the optional flipped byte, in that order, so later pieces win where they overlap. An
 * OTP area starts as 512 bytes of 0xFF and gets at most one record. Nothing depends on time or
 * real randomness, so the same options give the same bytes.
 */
#include "firmware_image.h"

#include <QtEndian>
#include <algorithm>

namespace ImageGen {

namespace {

const QByteArray info_begin_marker("\x12\x47\x23\x01", 4);
const QByteArray info_end_marker("\x13\x47\x23\x01", 4);
const QByteArray otp_marker("\x11\x47\x23\x01", 4);

constexpr quint32 flash_base = 0x08000000;
constexpr quint32 initial_stack_pointer = 0x20020000; // top of 128 KiB SRAM
// 107 entries of 4 bytes make 428 bytes, so the default block_offset of 428 puts the block
// directly behind the table. A smaller offset overwrites part of the table.
constexpr int vector_count = 16 + 91;                 // system exceptions + interrupts

void append_text_field(QByteArray& out, const QString& text) {
    // The cut counts UTF-8 bytes, not characters, so it can split a multi-byte character. It also
    // keeps the padding length below from going negative: "C2" gets 30 NULs, a text of 32 bytes
    // none.
    QByteArray field = text.toUtf8().left(text_field_size);
    field.append(QByteArray(text_field_size - field.size(), '\0'));
    out.append(field);
}

void append_le32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Writes `part` at `offset`, as far as it fits into `target`.
void overlay(QByteArray& target, int offset, const QByteArray& part) {
    if (offset < 0 || offset >= target.size())
        return;
    // The target never grows. A block at 428 in an image of 440 bytes is cut to its first 12
    // bytes.
    const int length = std::min(part.size(), target.size() - offset);
    std::copy_n(part.constData(), length, target.data() + offset);
}

// Handler addresses are odd: Thumb code inside the image's flash range.
QByteArray vector_table() {
    constexpr quint32 default_handler = flash_base + 0x0000064D;
    QByteArray table;
    for (int i = 0; i < vector_count; ++i) {
        quint32 entry = default_handler;
        // Entries from 16 on are interrupts, written as 16 plus the interrupt number. Those not
        // listed, and system exceptions such as 4 to 6 and 12, keep the default handler.
        switch (i) {
        case 0:
            entry = initial_stack_pointer;
            break;
        case 1:
            entry = flash_base + 0x000005D1;
            break; // reset
        case 2:
            entry = flash_base + 0x00000651;
            break; // NMI
        case 3:
            entry = flash_base + 0x00000655;
            break; // hard fault
        case 7:
        case 8:
        case 9:
        case 10:
        case 13:
            entry = 0;
            break; // reserved
        case 11:
            entry = flash_base + 0x00004D31;
            break; // SVCall
        case 14:
            entry = flash_base + 0x00004D59;
            break; // PendSV
        case 15:
            entry = flash_base + 0x00004E1D;
            break; // SysTick
        case 16 + 6:
            entry = flash_base + 0x00007A61;
            break; // EXTI0
        case 16 + 28:
            entry = flash_base + 0x00009F09;
            break; // TIM2
        case 16 + 37:
            entry = flash_base + 0x0000A3C5;
            break; // USART1
        case 16 + 56:
            entry = flash_base + 0x00008D55;
            break; // DMA2 stream 0
        case 16 + 67:
            entry = flash_base + 0x0001B2A1;
            break; // USB OTG FS
        default:
            break;
        }
        append_le32(table, entry);
    }
    return table;
}

class XorShift32 {
public:
    // The seed must not be 0: shifting and XORing zero gives zero again, so the generator would
    // return nothing else. From any other seed it never reaches 0.
    explicit XorShift32(quint32 seed) : state(seed) {}
    quint32 next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

private:
    quint32 state;
};

// Thumb-looking half-words: common 16-bit encodings with random operands, and now and
// then a 32-bit literal, as in a compiled image.
QByteArray code_filler(int size) {
    // The fixed seed makes the filler repeatable, so images built with the same size can be
    // compared byte for byte.
    XorShift32 random(0x5EED1234);
    QByteArray out;
    // The last append may start at size - 1 and add 4 bytes, so the buffer can run up to 3 bytes
    // over before it is truncated.
    out.reserve(size + 4);
    while (out.size() < size) {
        const quint32 r = random.next();
        quint16 halfword = 0;
        // The low four bits choose the encoding and the operands come from bit 8 upwards, so the
        // two do not overlap.
        switch (r % 16) {
        case 0:
            halfword = 0xB500 | ((r >> 8) & 0xF0);
            break; // push {.., lr}
        case 1:
            halfword = 0xBD00 | ((r >> 8) & 0xF0);
            break; // pop {.., pc}
        case 2:
            halfword = 0x2000 | ((r >> 8) & 0x7FF);
            break; // movs rN, #imm
        case 3:
            halfword = 0x6800 | ((r >> 8) & 0x7FF);
            break; // ldr rN, [rM, #imm]
        case 4:
            halfword = 0x6000 | ((r >> 8) & 0x7FF);
            break; // str rN, [rM, #imm]
        case 5:
            halfword = 0x4800 | ((r >> 8) & 0x7FF);
            break; // ldr rN, [pc, #imm]
        case 6:
            // The mask clears bit 9, which keeps the condition field from becoming 0xE or 0xF;
            // those encodings are not conditional branches.
            halfword = 0xD000 | ((r >> 8) & 0xDFF);
            break; // b<cond>
        case 7:
            halfword = 0x4600 | ((r >> 8) & 0xFF);
            break; // mov rN, rM
        case 8:
            halfword = 0x1800 | ((r >> 8) & 0x1FF);
            break; // adds
        case 9:
            halfword = 0x4280 | ((r >> 8) & 0x3F);
            break; // cmp
        case 10:
            halfword = 0x4700 | ((r >> 8) & 0x78);
            break; // bx rM
        case 11:
            halfword = 0xF000 | ((r >> 8) & 0x7FF);
            break; // bl, first half
        case 12:
            halfword = 0xF800 | ((r >> 8) & 0x7FF);
            break; // bl, second half
        case 13:
            halfword = 0xB080 | ((r >> 8) & 0x7F);
            break; // sub sp, #imm
        case 14:
            halfword = 0xBF00;
            break; // nop
        default:
            // Draws a second random number for the literal, then skips the half-word append below.
            append_le32(out, random.next());
            continue; // literal pool word
        }
        char bytes[2];
        qToLittleEndian(halfword, bytes);
        out.append(bytes, 2);
    }
    out.truncate(size);
    // The markers may appear only where a block is written on purpose.
    for (const QByteArray& marker : {info_begin_marker, info_end_marker, otp_marker}) {
        // Flipping the top bit of the first byte breaks the match, for example 0x12 becomes 0x92.
        // No marker contains such a byte, so the change cannot create a new one.
        for (int at = out.indexOf(marker); at >= 0; at = out.indexOf(marker, at + 1))
            out[at] = char(out[at] ^ 0x80);
    }
    return out;
}

} // namespace

QByteArray info_block(const InfoBlock& block) {
    QByteArray out = info_begin_marker;
    out.append(char(block.type));
    for (quint8 byte : block.reserved)
        out.append(char(byte));
    append_text_field(out, block.name);
    append_text_field(out, block.revision);
    // Details are written in list order, with no count stored; the end marker shows where they
    // stop.
    for (const auto& [key, value] : block.details) {
        append_text_field(out, key);
        append_text_field(out, value);
    }
    out.append(info_end_marker);
    return out;
}

QByteArray firmware_image(const FirmwareOptions& options) {
    // A negative size is treated as 0 and gives an empty image, which the later steps leave alone.
    QByteArray image = code_filler(std::max(options.size, 0));
    overlay(image, 0, vector_table());
    if (options.block_offset >= 0)
        overlay(image, options.block_offset, info_block(options.info));
    // Done last so that the flip also works inside the table or the block instead of being
    // overwritten by them.
    if (options.change_byte_at >= 0 && options.change_byte_at < image.size())
        image[options.change_byte_at] = char(image[options.change_byte_at] ^ 0xFF);
    return image;
}

QByteArray otp_block(const OtpOptions& options) {
    QByteArray area(otp_block_size, char(0xFF));
    if (options.blank)
        return area;
    QByteArray record = otp_marker;
    record.append(char(options.type));
    for (quint8 byte : options.reserved)
        record.append(char(byte));
    // The payload is written even when it is all zeros, so those eight bytes become 0x00 and
    // differ from the unwritten 0xFF.
    for (quint8 byte : options.payload)
        record.append(char(byte));
    // At offset 504 only 8 bytes fit: the marker, type and reserved bytes are kept and the payload
    // is lost.
    overlay(area, options.offset, record);
    return area;
}

} // namespace ImageGen
