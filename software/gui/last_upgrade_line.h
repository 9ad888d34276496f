#pragma once

#include "attempt.h"
#include "settings.h"

#include <QDate>
#include <QLocale>
#include <QString>

class MainWindow;

// The line under the status line that tells when the connected unit was last upgraded, at
// which bench, from which revision to which and how it ended, as the service record keeps it.
// Empty and hidden while no unit is connected or the record knows nothing of it.

// The date as the locale writes it at middle length: its long format without the weekday and
// with the month's short name ("4 Jan 2027" in en_GB, "4. Jan. 2027" in de, "4 janv. 2027" in
// fr, "Jan 4, 2027" in en_US).
QString medium_date(const QDate& date, const QLocale& locale);

// The settings' id of the phrase for how an upgrade ended ("record_outcomeVerified", ...).
QString last_upgrade_outcome_id(upgrade::Outcome outcome);

// The line for this upgrade at this bench: the settings' "record_lastUpgrade" with the date
// (of its end, else its start, in local time), the bench, the revisions (unknown: "-") and the
// outcome's phrase. Rich text, as the settings file writes it.
QString last_upgrade_text(const Settings::GUI& gui, const QLocale& locale,
                          const upgrade::Attempt& attempt, const QString& bench);

// The empty, hidden label at the place of the settings' "record_lastUpgrade"; none when the
// settings have no such text.
void add_last_upgrade_label(const Settings::Settings* settings, MainWindow* window);

// Shows text in the window's line and tells a screen reader when it is new; an empty text
// hides the line.
void show_last_upgrade(MainWindow* window, const QString& text);
