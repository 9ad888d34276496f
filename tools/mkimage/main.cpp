// velanto-mkimage: writes a firmware image or an OTP block built from field values.

#include "command_line.h"
#include "firmware_image.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);

    QString error;
    const auto command = ImageGen::parse_command_line(app.arguments().mid(1), error);
    if (!command) {
        err << "velanto-mkimage: " << error << "\n" << ImageGen::usage_text();
        return 2;
    }

    const QByteArray data = command->kind == ImageGen::Command::Kind::firmware
                                ? ImageGen::firmware_image(command->firmware)
                                : ImageGen::otp_block(command->otp);
    // A failed write must not leave a half-written file behind for the build to pick up.
    QSaveFile file(command->out);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        err << "velanto-mkimage: cannot write " << command->out << ": " << file.errorString()
            << "\n";
        return 1;
    }
    return 0;
}
