#pragma once

// Reads a firmware information block straight from the bytes of an image, independently
// of the application's decoder, so that the generated images are checked on their own.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <utility>
#include <vector>

namespace TestImage {

inline const QByteArray begin_marker("\x12\x47\x23\x01", 4);
inline const QByteArray end_marker("\x13\x47\x23\x01", 4);
inline const QByteArray otp_marker("\x11\x47\x23\x01", 4);

struct TextField {
    bool terminated = false; // a NUL lies within the 32 bytes
    QString text;
};

inline TextField text_field(const QByteArray& data, int at) {
    const QByteArray field = data.mid(at, 32);
    const int nul = field.indexOf('\0');
    if (field.size() < 32 || nul < 0)
        return {false, QString::fromUtf8(field)};
    return {true, QString::fromUtf8(field.left(nul))};
}

struct Block {
    int begin = -1;
    int end = -1;
    QByteArray product; // the four product bytes
    TextField name;
    TextField revision;
    std::vector<std::pair<TextField, TextField>> pairs;
};

// Begin and end are the first occurrences of the markers; pairs fill the space between.
inline Block read_block(const QByteArray& data) {
    Block block;
    block.begin = data.indexOf(begin_marker);
    block.end = data.indexOf(end_marker);
    if (block.begin < 0 || block.end < block.begin + 72)
        return block;
    block.product = data.mid(block.begin + 4, 4);
    block.name = text_field(data, block.begin + 8);
    block.revision = text_field(data, block.begin + 40);
    for (int at = block.begin + 72; at + 64 <= block.end; at += 64)
        block.pairs.emplace_back(text_field(data, at), text_field(data, at + 32));
    return block;
}

inline quint32 le32(const QByteArray& data, int at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

} // namespace TestImage
