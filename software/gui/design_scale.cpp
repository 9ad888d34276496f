/*
 * Finds the factor from design to screen pixels, a fixed one going before the platform's, and
 * turns scaled values into whole pixels.
 */
#include "design_scale.h"

#include "platform.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
double fixed_scale = 0.0;
}

double design_scale() {
    if (fixed_scale > 0.0) {
        return fixed_scale;
    }
    if (support_misc::compiled_for_platform(support_misc::macOS)) {
        return 1.0;
    }
    // 120 dpi gives 1.25.
    return QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 96.0;
}

void set_design_scale(double scale) {
    fixed_scale = scale;
}

bool design_scale_is_fixed() {
    return fixed_scale > 0.0;
}

int design_round(double v) {
    return static_cast<int>(std::round(v));
}

// -2.5 becomes -2 here, -3 in design_round.
int design_trunc(double v) {
    return static_cast<int>(std::trunc(v));
}
