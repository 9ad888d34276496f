#pragma once

#include <QImage>
#include <QString>

namespace Background {

constexpr int width = 665;
constexpr int height = 517;

// The control panel of a studio flash unit on a dark ground, with a light status strip
// along the bottom. The settings file's label positions are laid out for it: the left
// column and the top right corner stay dark, and the panel's "MODEL" button is centred
// at (298, 290), where the circle marker rings it. Drawn at factor times the design size,
// for screens with that many pixels per design pixel.
QImage paint_panel(const QString& font_family, int factor = 1);

} // namespace Background
