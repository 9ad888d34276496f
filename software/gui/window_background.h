#pragma once

#include <QImage>

class QPainter;
class QPixmap;
class QRect;

// The main window's background picture, decoded once. Decoding the JPEG takes some
// milliseconds: start_decoding_window_background lets a worker thread do it while the
// application connects to the display; window_background_image waits for it if need be.

// Starts the decoding in a thread; a later call does nothing. Needs no QGuiApplication.
void start_decoding_window_background();

// The decoded picture, decoded here if nothing started it.
const QImage& window_background_image();

// Paints picture stretched over target, as a style sheet's border image without borders.
void paint_window_background(QPainter* painter, const QRect& target, const QPixmap& picture);
