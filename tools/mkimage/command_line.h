#pragma once

// The command line of velanto-mkimage, parsed into generator options.

#include "firmware_image.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ImageGen {

struct Command {
    enum class Kind { firmware, otp };
    Kind kind = Kind::firmware;
    QString out;
    FirmwareOptions firmware;
    OtpOptions otp;
};

// `arguments` excludes the program name. On a bad command line returns nothing and puts
// the reason into `error`.
std::optional<Command> parse_command_line(const QStringList& arguments, QString& error);

QString usage_text();

} // namespace ImageGen
