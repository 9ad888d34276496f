#include "unbreakable_hyphens.h"

QString with_unbreakable_hyphens(QString text) {
    for (int i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '-' && text[i - 1].isLetterOrNumber() && text[i + 1].isLetterOrNumber()) {
            text[i] = QChar(0x2011);
        }
    }
    return text;
}
