#pragma once

#include <QString>

// Commands in the window's texts ("velanto-upgrade -l") must not be broken across lines at
// their hyphens, which a line breaker may do. A hyphen between two letters or digits becomes
// the non-breaking hyphen U+2011, which looks the same; whatever is saved or logged keeps the
// text as it was typed.
QString with_unbreakable_hyphens(QString text);
