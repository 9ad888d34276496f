/*
 * Parses arbitrary text as GUI settings, then converts the result to text and looks up each parsed
 * label by its id, plus one fixed id.
 */
#include "quiet_log.h"
#include "settings.h"

#include <QString>
#include <cstddef>
#include <cstdint>

// The GUI settings file, read at start-up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const Settings::GUI gui(text);
    // Settings are valid exactly when the error text is empty; invalid without a reason also
    // traps.
    if (gui.valid == !gui.parse_error.isEmpty()) {
        __builtin_trap();
    }
    (void)QString(gui);
    for (const Settings::LabelData& label : gui.labels) {
        (void)gui.text(label.id);
    }
    (void)gui.text("status_noDev");
    return 0;
}
