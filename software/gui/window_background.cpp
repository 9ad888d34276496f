/*
 * Chooses, decodes and paints the background picture. One static Decoding carries the name and the
 * future from the call that starts the thread to the call that takes the image. It has no lock, so
 * both calls must come from the same thread.
 */
#include "window_background.h"

#include <QPainter>
#include <QPixmap>
#include <future>
#include <qdrawutil.h>

namespace {

const double sharper_background_above = 1.25;

QString path_of(const QString& name) {
    return ":resources/" + name;
}

struct Decoding {
    QString name;
    std::future<QImage> image;
};

Decoding& decoding() {
    static Decoding started;
    return started;
}

} // namespace

// Exactly 1.25 still gives the JPEG.
QString window_background_name(double device_pixels_per_design_pixel) {
    return device_pixels_per_design_pixel > sharper_background_above ? "background@2x.png"
                                                                     : "background.jpg";
}

void start_decoding_window_background(const QString& name) {
    Decoding& started = decoding();
    // The name stays set after the image is taken, so a later start is still refused.
    if (!started.image.valid() && started.name.isEmpty()) {
        started.name = name;
        started.image =
            std::async(std::launch::async, [path = path_of(name)] { return QImage(path); });
    }
}

QImage window_background_image(const QString& name) {
    Decoding& started = decoding();
    if (started.image.valid() && started.name == name) {
        // Waits for the thread, then leaves the future invalid: a second request for the same name
        // decodes again below.
        return started.image.get();
    }
    return QImage(path_of(name));
}

void paint_window_background(QPainter* painter, const QRect& target, const QPixmap& picture) {
    // As a style sheet draws its border image: smoothly scaled where the window is larger.
    const bool smooth = painter->renderHints() & QPainter::SmoothPixmapTransform;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    qDrawBorderPixmap(painter, target, QMargins(), picture, QRect(QPoint(), picture.size()),
                      QMargins(), QTileRules(Qt::StretchTile, Qt::StretchTile));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
