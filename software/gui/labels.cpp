#include "accessible_interfaces.h"
#include "design_scale.h"
#include "install_button.h"
#include "main_window.h"
#include "platform.h"
#include "status_line.h"
#include "text_color.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>

namespace {

const double fixed_width_design_px = 228;

// The text colours of the "white" and the other labels. A label paints no background of
// its own, so the window's picture shows through; a palette colours the text as a style
// sheet would, without Qt's style sheet machinery.
const QColor white_text(175, 175, 175);
const QColor black_text(Qt::black);

// Design font sizes to pixel sizes: taken from the primary screen once, at the first label
// that asks. A factor of 0 is taken again at the next request.
double font_factor() {
    static double factor = 0.0;
    if (factor == 0.0) {
        factor = QGuiApplication::primaryScreen()->physicalDotsPerInch() / 110.0;
        if (support_misc::compiled_for_platform(support_misc::windows)) {
            factor *= 1.3;
        }
    }
    return factor;
}

bool has_fixed_width(const QString& id) {
    return id == "4" || id == "4_hdr";
}

Qt::Alignment alignment_for(const QString& id, Qt::Alignment standard) {
    if (id == "2" || id == "3") {
        return Qt::AlignLeft | Qt::AlignTop;
    }
    if (has_fixed_width(id)) {
        return Qt::AlignRight | Qt::AlignTop;
    }
    return standard;
}

// The entry's text with the window's facts filled in.
QString filled_text(const Settings::LabelData& entry, const Settings::Settings* settings) {
    if (entry.id == "2") {
        Device::ProductInfo product;
        product.type = settings->desired_type;
        product.raw_type = 0;
        return QString(entry.text).replace("%1", product.product_name_full());
    }
    if (entry.id == "4") {
        return QString(entry.text)
            .replace("%1", StatusLine::revision_in_tool(settings->gui, settings->desired_revision));
    }
    return entry.text;
}

// Entries marked not to be created are texts for code, with two exceptions.
bool skip_uncreated(const Settings::LabelData& entry, MainWindow* window, bool simulator) {
    if (entry.id == "8b2" && window->installButton) {
        window->installButton->setText(entry.text);
        window->readingOrder << window->installButton;
        return true;
    }
    return !(entry.id == "sim_mode" && simulator);
}

// Font size, size and place at the window's factor. The size is measured from the text the
// label was made with, markup included: every line feed counts as a line.
void scale_label(QLabel* label, const Settings::LabelData& entry, const QString& made_with,
                 MainWindow* window, bool first) {
    const double font_scale = window->fontScale();
    QFont font = window->scaledFont(label->font());
    if (entry.size > 0) {
        font.setPixelSize(design_trunc(entry.size * font_factor() * font_scale));
    }
    // The font before the text: a rich text is laid out as it is set, in the label's font.
    label->setFont(font);
    label->setText(with_scaled_font_sizes(label->property("designText").toString(), font_scale));

    const QString measured = with_scaled_font_sizes(made_with, font_scale);
    const QFontMetrics metrics(label->font());
    int width = metrics.horizontalAdvance(measured);
    const int lines = measured.count('\n') + 1;
    if (has_fixed_width(entry.id)) {
        width = design_trunc(fixed_width_design_px * window->scale);
        if (first) {
            qInfo() << "Overriding width to " << width << "for text:" << entry.english();
        }
    }
    label->resize(width, metrics.height() * lines);

    if (entry.position.x() > 0 && entry.position.y() > 0) {
        label->move(design_round(entry.position.x() * window->scale),
                    design_round(entry.position.y() * window->scale));
    }
    // The box measured from the markup can reach far beyond the window; what lies outside
    // never shows, and a screen reader must not find the label there.
    label->resize(std::min(label->width(), window->width() - label->x()),
                  std::min(label->height(), window->height() - label->y()));
}

void make_label(const Settings::LabelData& entry, const Settings::Settings* settings,
                MainWindow* window) {
    auto* label = new QLabel(window);
    // Before its first text: that already makes Qt look up the label's interface.
    if (entry.id == "status_noDev") {
        set_accessible_role(label, QAccessible::StatusBar);
    }
    const QString text = filled_text(entry, settings);
    // What the label shows before its font sizes follow the window (the status label's
    // text changes later through MainWindow::setStatusText). The label takes it when it is
    // scaled: a rich text is laid out as it is set.
    label->setProperty("designText", text);
    if (entry.position.y() > 0) {
        label->setProperty("designY", entry.position.y()); // for the reading order
    }
    label->setAlignment(alignment_for(entry.id, label->alignment()));
    if (entry.id == "status_noDev") {
        window->statusLabel = label;
    }
    if (!entry.font.isEmpty()) {
        QFont family_only; // carries only the family; the rest stays inherited
        family_only.setFamily(entry.font);
        label->setFont(family_only);
    }
    bool first = true;
    window->addScaledPart([=]() mutable {
        scale_label(label, entry, text, window, first);
        first = false;
    });
    set_text_color(label, entry.white ? white_text : black_text);
    window->readingOrder << label;
    label->show();
}

} // namespace

void add_labels(const Settings::Settings* settings, MainWindow* window, bool simulator) {
    for (const Settings::LabelData& entry : settings->gui.labels) {
        if (!entry.create && skip_uncreated(entry, window, simulator)) {
            continue;
        }
        if (entry.text.isEmpty()) {
            continue;
        }
        make_label(entry, settings, window);
    }
}
