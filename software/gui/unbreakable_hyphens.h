#pragma once

#include <QString>

// Commands in the window's texts ("velanto-upgrade -l", "sudo scripts/udev-rule.sh install")
// must not be broken across lines at their hyphens or inside a short relative path, which a
// line breaker may do. A hyphen between two letters or digits becomes the non-breaking hyphen
// U+2011, which looks the same, and the slash of a word with one slash inside it
// ("scripts/udev-rule.sh", "$HOME/.cache") is followed by the invisible word joiner U+2060.
// Absolute paths keep their breaks: they may be longer than a line. Whatever is saved or
// logged keeps the text as it was typed (as_typed).
QString with_unbreakable_hyphens(QString text);

// The text as typed: with_unbreakable_hyphens undone.
QString as_typed(QString text);
