#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The main window's size and place on a screen, in design pixels scaled by one factor.

// The window's design size and how far below the screen's centre it opens.
inline constexpr int design_window_width = 665;
inline constexpr int design_window_height = 517;
inline constexpr int design_offset_down = 50;

// Below this the window's texts could not be read anyway; a screen that small gets it.
inline constexpr double smallest_design_scale = 0.25;

struct WindowFit {
    double scale = 1.0;    // design pixels to screen pixels
    QSize size;            // the window without its frame
    QPoint frame_top_left; // where the frame's top-left corner goes
};

// The largest factor up to `wanted` at which the window with its frame (the window
// manager's decorations, which do not scale with it) lies inside `available`.
double fitted_design_scale(double wanted, const QSize& available, const QMargins& frame);

// The window at `scale`: centred on the screen, its frame's top-left where the centred
// window's would be, then moved down by 50 design pixels; the frame then moved just as far
// as needed to lie on the available area (its top-left corner where it is larger).
WindowFit place_main_window(double scale, const QRect& screen, const QRect& available,
                            const QMargins& frame);

// fitted_design_scale, then place_main_window.
WindowFit fit_main_window(double wanted, const QRect& screen, const QRect& available,
                          const QMargins& frame);
