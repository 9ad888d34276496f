#pragma once

#include "settings.h"

#include <QString>

// The status line says what is attached; the notice above it says what happened. While no
// unit is connected the status line must not contradict the notice: a unit that is attached
// but cannot be used, one that has just been written and restarts, one that was there and
// left. These functions pick the status line's texts; the wiring sets them.
namespace StatusLine {

// The status text id while no unit is connected, for the notice shown (its id, empty for
// none). The texts of a stop keep the status shown before (shown_id).
QString id_without_unit(const QString& notice_id, const QString& shown_id);

// Whose firmware a revision is: the settings' "revision_inTool" and "revision_onUnit" texts
// with %1 filled; the bare revision where the file has no such text.
QString revision_in_tool(const Settings::GUI& gui, const QString& revision);
QString revision_on_unit(const Settings::GUI& gui, const QString& revision);

} // namespace StatusLine
