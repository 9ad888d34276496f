#pragma once

// Sizes and positions are design pixels for a 96-dpi screen; these helpers turn them into
// screen pixels.

// The factor the screen asks of a new main window: 1 in a macOS build, else the desktop's
// logical horizontal dpi divided by 96. The window takes less where that would not fit on
// the screen (window_fit.h). Needs a QGuiApplication.
double design_scale();

// Fixes the factor that windows built from now on take, whatever the screen says and
// whether they fit; a value of 0 or less returns to the screen's. For tests, whose screens
// cannot be set to a dpi.
void set_design_scale(double scale);
bool design_scale_is_fixed();

// v rounded to the nearest integer, halves away from zero.
int design_round(double v);

// v truncated toward zero.
int design_trunc(double v);
