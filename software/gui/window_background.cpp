#include "window_background.h"

#include <QPainter>
#include <QPixmap>
#include <future>
#include <qdrawutil.h>

namespace {

const char* const background_path = ":resources/background.jpg";

std::future<QImage>& decoding() {
    static std::future<QImage> image;
    return image;
}

} // namespace

void start_decoding_window_background() {
    std::future<QImage>& image = decoding();
    if (!image.valid()) {
        image = std::async(std::launch::async, [] { return QImage(background_path); });
    }
}

const QImage& window_background_image() {
    static const QImage image = [] {
        std::future<QImage>& started = decoding();
        return started.valid() ? started.get() : QImage(background_path);
    }();
    return image;
}

void paint_window_background(QPainter* painter, const QRect& target, const QPixmap& picture) {
    // As a style sheet draws its border image: smoothly scaled where the window is larger.
    const bool smooth = painter->renderHints() & QPainter::SmoothPixmapTransform;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    qDrawBorderPixmap(painter, target, QMargins(), picture, picture.rect(), QMargins(),
                      QTileRules(Qt::StretchTile, Qt::StretchTile));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
