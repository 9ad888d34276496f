#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QPixmap;
class QRect;

// The main window's background picture, decoded once. Decoding it takes some milliseconds:
// start_decoding_window_background lets a worker thread do it while the window is built;
// window_background_image waits for it if need be.

// The picture in the resources for this many screen pixels per design pixel: the one drawn
// at twice the design size above 1.25, where stretching the other blurs it visibly.
QString window_background_name(double device_pixels_per_design_pixel);

// Starts decoding the picture in a thread; a later call does nothing. Called once the
// window is being built, so that no early exit of the start-up finds the thread still using
// Qt's image plugins.
void start_decoding_window_background(const QString& name);

// The picture decoded: the one the thread decoded if it is that one (taken once), else
// decoded here.
QImage window_background_image(const QString& name);

// Paints picture stretched over target, as a style sheet's border image without borders.
void paint_window_background(QPainter* painter, const QRect& target, const QPixmap& picture);
