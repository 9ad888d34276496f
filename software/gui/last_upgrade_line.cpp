/*
 * Builds, places and updates the rich-text line about a unit's last upgrade. A date formatter and
 * an outcome-to-phrase mapping feed the function that fills the settings' template. The label is
 * made once, empty and hidden, and stored in the window; until then, showing a text does nothing.
 * Its unscaled text lives in the "designText" property, which both the scaling step and the show
 * function read, so font sizes are scaled from the original and not from an already scaled text.
 */
#include "last_upgrade_line.h"

#include "announcer.h"
#include "design_scale.h"
#include "main_window.h"

#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

const char* const line_id = "record_lastUpgrade";

// The text as a screen reader reads it: without markup.
QString plain(const QString& text) {
    // Text without markup is returned untouched, since parsing it as HTML would collapse its line
    // feeds and runs of spaces.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().trimmed();
}

QString or_unknown(const QString& revision) {
    return revision.isEmpty() ? QString("-") : revision;
}

} // namespace

QString medium_date(const QDate& date, const QLocale& locale) {
    // Works on the locale's pattern, not on the finished date: "dddd, d MMMM yyyy" loses "dddd, "
    // and becomes "d MMM yyyy". The expressions stop at a quote, so quoted literal words in a
    // pattern survive.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday with what parts it from the rest, before or after it.
    static const QRegularExpression leading_weekday(R"(^\s*dddd[^dMy']*)");
    static const QRegularExpression trailing_weekday(R"([^dMy']*dddd\s*$)");
    static const QRegularExpression inner_weekday(R"(dddd[^dMy']*)");
    if (format.contains(leading_weekday)) {
        format.remove(leading_weekday);
    } else if (format.contains(trailing_weekday)) {
        format.remove(trailing_weekday);
    } else {
        format.remove(inner_weekday);
    }
    format.replace("MMMM", "MMM");
    return locale.toString(date, format.trimmed());
}

QString last_upgrade_outcome_id(upgrade::Outcome outcome) {
    using upgrade::Outcome;
    switch (outcome) {
    case Outcome::verified:
    case Outcome::current:
        return "record_outcomeVerified";
    case Outcome::differs:
        return "record_outcomeDiffers";
    case Outcome::write_failed:
        return "record_outcomeWriteFailed";
    case Outcome::read_failed:
        return "record_outcomeCheckFailed";
    case Outcome::interrupted:
        return "record_outcomeInterrupted";
    case Outcome::unit_left:
    case Outcome::did_not_return:
    case Outcome::stopped:
    case Outcome::refused:
    case Outcome::busy:
    case Outcome::none:
        // Written, but never read back.
        return "record_outcomeNotVerified";
    }
    // Reached only by a value outside the cases above.
    return "record_outcomeNotVerified";
}

QString last_upgrade_text(const Settings::GUI& gui, const QLocale& locale,
                          const upgrade::Attempt& attempt, const QString& bench) {
    // Converted to local time before the date is taken: 23:30 UTC on 3 January reads as 4 January
    // at UTC+1.
    const QDateTime when = attempt.ended_at.isValid() ? attempt.ended_at : attempt.started_at;
    const QString phrase = gui.text(last_upgrade_outcome_id(attempt.outcome));
    // The template is rich text: what the record holds is shown as it is, never as markup.
    return gui.text(line_id).arg(medium_date(when.toLocalTime().date(), locale).toHtmlEscaped(),
                                 bench.toHtmlEscaped(),
                                 or_unknown(attempt.revision_before).toHtmlEscaped(),
                                 or_unknown(attempt.revision_after).toHtmlEscaped(), phrase);
}

void add_last_upgrade_label(const Settings::Settings* settings, MainWindow* window) {
    const Settings::LabelData* entry = settings->gui.label(line_id);
    if (!entry || entry->text.isEmpty()) {
        return;
    }
    auto* label = new QLabel(window);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::RichText);
    label->setProperty("designText", QString());
    label->hide();
    window->lastUpgradeLabel = label;
    const QPoint design = entry->position;
    window->addScaledPart([window, label, design] {
        label->setFont(window->scaledFont(label->font()));
        // Reads the property at each run, so a text set after this step was registered is kept
        // when the window is scaled again.
        label->setText(
            with_scaled_font_sizes(label->property("designText").toString(), window->fontScale()));
        const QPoint at(design_round(design.x() * window->scale),
                        design_round(design.y() * window->scale));
        // To the window's edges: the text's length follows the bench's name.
        label->setGeometry(QRect(at, QPoint(window->width() - 1, window->height() - 1)));
    });
}

void show_last_upgrade(MainWindow* window, const QString& text) {
    QLabel* label = window ? window->lastUpgradeLabel : nullptr;
    if (!label) {
        return;
    }
    // Compared before the property is overwritten. Showing the same text twice tells it once; an
    // empty text in between makes it news again.
    const bool news = text != label->property("designText").toString();
    label->setProperty("designText", text);
    label->setText(with_scaled_font_sizes(text, window->fontScale()));
    // Set before the announcement, which reads the accessible name later, once the current events
    // are handled.
    label->setAccessibleName(plain(text));
    label->setVisible(!text.isEmpty());
    if (news && !text.isEmpty()) {
        Announcer::of(label)->announce(label);
    }
}
