#include "unbreakable_hyphens.h"

namespace {

constexpr QChar non_breaking_hyphen(0x2011);
constexpr QChar word_joiner(0x2060);

bool is_word_end(const QString& text, int i) {
    return i < 0 || i >= text.size() || text[i].isSpace();
}

// The slash at i is the only one of its word, with a letter, digit or '$' word before it and a
// letter, digit or '.' after it.
bool joins_relative_path(const QString& text, int i) {
    if (i < 1 || i + 1 >= text.size() || !text[i - 1].isLetterOrNumber() ||
        !(text[i + 1].isLetterOrNumber() || text[i + 1] == '.')) {
        return false;
    }
    for (int j = i - 1; !is_word_end(text, j); --j) {
        if (text[j] == '/') {
            return false;
        }
    }
    for (int j = i + 1; !is_word_end(text, j); ++j) {
        if (text[j] == '/') {
            return false;
        }
    }
    return true;
}

} // namespace

QString with_unbreakable_hyphens(QString text) {
    for (int i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '-' && text[i - 1].isLetterOrNumber() && text[i + 1].isLetterOrNumber()) {
            text[i] = non_breaking_hyphen;
        } else if (text[i] == '/' && joins_relative_path(text, i)) {
            text.insert(++i, word_joiner);
        }
    }
    return text;
}

QString as_typed(QString text) {
    return text.replace(non_breaking_hyphen, '-').remove(word_joiner);
}
