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
        QFont font = window->scaledFont(label->font());
        if (notice.point_size > 0) {
            font.setPointSizeF(notice.point_size * window->fontScale());
        }
        label->setFont(font);
        const double s = window->scale;
        label->setGeometry(design_round(notice.box.x() * s), design_round(notice.box.y() * s),
                           design_trunc(notice.box.width() * s),
                           design_trunc(notice.box.height() * s));
    });
    label->show();
    window->noticeLabel = label;
}
