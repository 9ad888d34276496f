#pragma once

// Sizes and positions are design pixels for a 96-dpi screen; these helpers turn them into
// screen pixels.

// The factor a new main window takes: 1 in a macOS build, else the desktop's logical
// horizontal dpi divided by 96. Needs a QGuiApplication.
double design_scale();

// Fixes the factor that windows built from now on take, whatever the screen says; a value
// of 0 or less returns to the screen's. For tests, whose screens cannot be set to a dpi.
void set_design_scale(double scale);

// v rounded to the nearest integer, halves away from zero.
int design_round(double v);

// v truncated toward zero.
int design_trunc(double v);
