#pragma once

class QColor;
class QWidget;

// Colours the widget's text, plain and rich (the colour rich text takes where its markup
// sets none), in every state the window shows it in.
void set_text_color(QWidget* widget, const QColor& color);
