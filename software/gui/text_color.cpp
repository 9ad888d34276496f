/*
 * Sets both text roles in every colour group and keeps the other roles.
 */
#include "text_color.h"

#include <QPalette>
#include <QWidget>

void set_text_color(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}
