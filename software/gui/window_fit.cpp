/*
 * Finds the scale at which the framed window fits the available area, then centres it, shifts it
 * down and clamps it to that area. The frame's margins are added unscaled in both steps.
 */
#include "window_fit.h"

#include "design_scale.h"

#include <QStyle>
#include <algorithm>

double fitted_design_scale(double wanted, const QSize& available, const QMargins& frame) {
    const double across =
        double(available.width() - frame.left() - frame.right()) / design_window_width;
    const double down =
        double(available.height() - frame.top() - frame.bottom()) / design_window_height;
    // The tighter direction decides: wanted 2.0 on 1330x517 without a frame gives min(2.0, 2.0,
    // 1.0) = 1.0. The lower bound comes last, so a tiny area can get a window larger than itself.
    return std::max(smallest_design_scale, std::min({wanted, across, down}));
}

WindowFit place_main_window(double scale, const QRect& screen, const QRect& available,
                            const QMargins& frame) {
    WindowFit fit;
    fit.scale = scale;
    fit.size = QSize(design_trunc(design_window_width * scale),
                     design_trunc(design_window_height * scale));
    const QSize rounded(design_round(design_window_width * scale),
                        design_round(design_window_height * scale));
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, rounded, screen);
    QRect placed(centred.topLeft() + QPoint(0, design_round(design_offset_down * scale)),
                 fit.size.grownBy(frame));
    // QRect::right() is left + width - 1, hence the + 1: with available from 0 to 999 and a width
    // of 400, left is at most 600. The outer max lets the left edge win when the frame is too
    // wide.
    placed.moveLeft(std::max(available.left(),
                             std::min(placed.left(), available.right() - placed.width() + 1)));
    placed.moveTop(std::max(available.top(),
                            std::min(placed.top(), available.bottom() - placed.height() + 1)));
    fit.frame_top_left = placed.topLeft();
    return fit;
}

WindowFit fit_main_window(double wanted, const QRect& screen, const QRect& available,
                          const QMargins& frame) {
    return place_main_window(fitted_design_scale(wanted, available.size(), frame), screen,
                             available, frame);
}
