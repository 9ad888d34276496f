/*
 * Turns what the device layer read into JSON objects, built up in layers. The unit's and the
 * desired firmware's facts are merged first, reading_facts adds the product, revisions and
 * verdict, and full_reading_facts extends that with nested OTP and firmware objects. The facts of
 * a dfu-util run stand apart and can be merged in by a caller. Nothing is kept between calls; each
 * result depends on the arguments alone.
 */
#include "unit_facts.h"

#include <QJsonArray>

namespace cli {

namespace {

// The caller vouches that `count` bytes can be read at `bytes`; a count of 0 gives an empty
// string.
QString hex_bytes(const quint8* bytes, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        // Padding to two digits keeps the byte boundaries visible: 0, 10, 255 become "00 0a ff".
        parts << QString("%1").arg(bytes[i], 2, 16, QChar('0'));
    }
    return parts.join(" ");
}

// Only the type is filled in before the name is asked for; the other fields keep their defaults.
QString product_name_of(Device::Type type) {
    Device::ProductInfo product;
    product.type = type;
    return product.product_name();
}

} // namespace

// `a` is taken by value, so the caller's object stays as it was.
QJsonObject merged(QJsonObject a, const QJsonObject& b) {
    for (auto it = b.begin(); it != b.end(); ++it) {
        a.insert(it.key(), it.value());
    }
    return a;
}

QJsonObject unit_facts(const DFU::DeviceItem& unit) {
    return {{"serial", unit.serial}, {"path", unit.path}};
}

QJsonObject desired_facts(const DFU::DesiredFirmware& desired) {
    return {{"desired_product", Device::to_QString(desired.type)},
            {"desired_product_name", product_name_of(desired.type)},
            {"desired_revision", desired.revision}};
}

QJsonObject run_facts(const DFU::CommandResult& result) {
    QJsonObject facts{{"exit_code", result.exit_code}, {"stderr", result.error}};
    if (!result.start_error.isEmpty()) {
        // This key and no_progress_ms appear only when their case applies, so a reader tests for
        // the key, not for an empty value.
        facts.insert("start_error", result.start_error); // dfu-util did not run at all
    }
    if (result.timed_out) {
        // dfu-util said nothing for this long and was stopped; a read that moves never is.
        facts.insert("no_progress_ms", DFU::run_command_timeout_ms);
    }
    return facts;
}

QJsonObject reading_facts(const DFU::DeviceItem& unit, const DFU::DeviceInfo& info,
                          const DFU::DesiredFirmware& desired,
                          const upgrade::UnitJudgment& judgment) {
    const Device::ProductInfo& product = info.OTP_info.product;
    QJsonObject facts = merged(unit_facts(unit), desired_facts(desired));
    facts.insert("product", Device::to_QString(product.type));
    facts.insert("product_name", product.product_name());
    facts.insert("product_type", product.raw_type);
    facts.insert("otp_blank", info.OTP_info.blank);
    facts.insert("firmware_valid", info.FW_info.valid);
    // Only a firmware built for this unit's product gives the unit a revision.
    facts.insert("firmware_revision",
                 info.FW_revision.isNull() ? QJsonValue() : QJsonValue(info.FW_revision));
    // The revision its flash names, whatever product it is for (a unit without product
    // information runs firmware all the same); the read keeps it beside a mismatch.
    facts.insert("flash_revision", info.FW_info.revision.isEmpty()
                                       ? QJsonValue()
                                       : QJsonValue(info.FW_info.revision));
    facts.insert("verdict", upgrade::verdict_name(judgment.verdict));
    // Written only when true; a missing key means false. The revisions above differ: their keys
    // are always there, with null for an unknown value.
    if (judgment.last_write_unverified) {
        facts.insert("last_write_unverified", true);
    }
    return facts;
}

QJsonObject full_reading_facts(const DFU::DeviceItem& unit, const DFU::DeviceInfo& info,
                               const DFU::DesiredFirmware& desired,
                               const upgrade::UnitJudgment& judgment) {
    QJsonObject facts = reading_facts(unit, info, desired, judgment);
    const Device::OTP_Info& otp = info.OTP_info;
    // The counts 3 and 8 are fixed here, so both arrays must hold at least that many bytes.
    // Nesting keeps this product_type, from the OTP record, apart from the firmware's own below.
    facts.insert("otp", QJsonObject{{"blank", otp.blank},
                                    {"record_valid", otp.valid},
                                    {"product_type", otp.product.raw_type},
                                    {"reserved", hex_bytes(otp.product.reserved, 3)},
                                    {"payload", hex_bytes(otp.payload, 8)}});

    const Device::FW_Info& firmware = info.FW_info;
    // An array of pairs keeps the order of the details and any repeated key; a JSON object would
    // sort the keys and hold one value for each.
    QJsonArray details;
    for (const auto& [key, value] : firmware.details) {
        details.append(QJsonObject{{"key", key}, {"value", value}});
    }
    facts.insert("firmware", QJsonObject{{"valid", firmware.valid},
                                         {"product_type", firmware.product.raw_type},
                                         {"name", firmware.name},
                                         {"revision", firmware.revision},
                                         {"details", details}});
    // Each byte becomes one character; no hex encoding is done here.
    facts.insert("desired_sha256", QString::fromLatin1(desired.sha256));
    return facts;
}

} // namespace cli
