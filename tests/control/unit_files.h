#pragma once

#include "fake_dfu_util.h"
#include "firmware_image.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Units and images for the control tests, built from readable field values.
namespace unit_files {

const QString first_serial = "206D32A3524E";
const QString second_serial = "3A7F10C2B455";

// A raw image of `type` with `revision` in its information block.
inline QByteArray image(const QString& revision, quint8 type = 3, int change_byte_at = -1) {
    ImageGen::FirmwareOptions options;
    options.info.type = type;
    options.info.revision = revision;
    options.change_byte_at = change_byte_at;
    return ImageGen::firmware_image(options);
}

inline QByteArray otp(quint8 type = 3) {
    ImageGen::OtpOptions options;
    options.type = type;
    return ImageGen::otp_block(options);
}

// Gives the fake tool a unit's blocks first and only then lists it, so that a worker that
// sees the new listing always reads the new blocks.
inline void attach(FakeDfuUtil& fake, const QString& serial, const QByteArray& otp_block,
                   const QByteArray& flash) {
    fake.set_otp(otp_block);
    fake.set_flash(flash);
    fake.set_listing(FakeDfuUtil::unit_listing(serial));
}

inline void detach(FakeDfuUtil& fake) {
    fake.set_listing("dfu-util 0.11\n\n");
}

inline bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The fake tool's calls that ran a download, an upload of the OTP block, and so on.
inline int calls_with(const FakeDfuUtil& fake, const QString& part) {
    int count = 0;
    for (const QString& call : fake.calls()) {
        count += call.contains(part) ? 1 : 0;
    }
    return count;
}

} // namespace unit_files
