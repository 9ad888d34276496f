/*
 * Builds the word-wrapped label that notices appear in and keeps its text inside its box. Creation
 * registers a step that derives geometry and font from the window's scale, then shrinks the text
 * to fit; the notice board uses the same fitting for each text it displays. An empty box in the
 * settings means no label at all.
 */
#include "accessible_interfaces.h"
#include "design_scale.h"
#include "main_window.h"
#include "text_color.h"

#include <QLabel>

void add_notice_label(const Settings::Settings* settings, MainWindow* window) {
    const Settings::NoticeData& notice = settings->gui.notice;
    if (notice.box.isEmpty()) {
        return;
    }
    auto* label = new QLabel(window);
    label->setObjectName("notice");
    set_accessible_role(label, QAccessible::StaticText);
    // Notice texts are plain: a path or a command in them must show as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!notice.font.isEmpty()) {
        QFont family_only;
        family_only.setFamily(notice.font);
        label->setFont(family_only);
    }
    if (notice.color.isValid()) {
        set_text_color(label, notice.color);
    }
    window->addScaledPart([label, notice, window] {
        const double s = window->scale;
        // The box is set before the fit below, which measures against the label's current width
        // and height.
        label->setGeometry(design_round(notice.box.x() * s), design_round(notice.box.y() * s),
                           design_trunc(notice.box.width() * s),
                           design_trunc(notice.box.height() * s));
        label->setFont(window->scaledFont(label->font()));
        // The text shown is fitted again into the box at the new size.
        fit_notice_text(label, notice.point_size, window->fontScale());
    });
    label->show();
    window->noticeLabel = label;
}

void fit_notice_text(QLabel* label, int design_point_size, double font_scale) {
    if (design_point_size <= 0) {
        return;
    }
    const double smallest = design_point_size * 0.8;
    QFont font = label->font();
    // Half-point steps down to no less than 80% of the design size: 12 tries 12, 11.5, 11, 10.5
    // and 10, then stops, as 9.5 is under 9.6. Text still too tall keeps that last size.
    for (double size = design_point_size;; size -= 0.5) {
        font.setPointSizeF(size * font_scale);
        label->setFont(font);
        if (size - 0.5 < smallest || label->heightForWidth(label->width()) <= label->height()) {
            return;
        }
    }
}
