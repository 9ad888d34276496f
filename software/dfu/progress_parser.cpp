/*
 * Turns dfu-util's progress output, arriving in arbitrary pieces, into a list of phase and percent
 * updates. Bytes collect in line_ until a "\r" or "\n" ends the line or an "s" may have completed
 * "bytes"; take_line then has parse_update match the whole line through a Cursor. A match is
 * stored as the latest update and settles the line, so the rest of it is ignored until the next
 * line end. Since line_ outlives each call, one update may span several calls.
 */
#include "progress_parser.h"

#include <cstring>

namespace DFU {

namespace {

// Longer than any update dfu-util prints (about 60 bytes); a longer line is not one.
constexpr int longest_line = 256;

struct PhaseWord {
    const char* word;
    TransferPhase phase;
};

constexpr PhaseWord phase_words[] = {
    {"Erase", TransferPhase::erasing},
    {"Download", TransferPhase::writing},
    {"Upload", TransferPhase::reading},
};

class Cursor {
public:
    explicit Cursor(const QByteArray& text) : text_(text) {}

    bool at_end() const { return at_ >= text_.size(); }
    // A failed take leaves the position where it was, so alternatives can be tried one after
    // another.
    bool take(const char* word) {
        const int length = int(std::strlen(word));
        if (text_.mid(at_, length) != word)
            return false;
        at_ += length;
        return true;
    }
    bool take(char c) {
        if (at_end() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    void skip_blanks() {
        while (take(' ') || take('\t')) {
        }
    }
    void skip_bar() {
        while (take('=') || take(' ')) {
        }
    }
    // Reads decimal digits; false when there are none. Values above `ceiling` read as it.
    bool take_number(int ceiling, int& value) {
        // Every digit is consumed, but accumulation stops once the value passes the ceiling, which
        // keeps it from overflowing. With ceiling 100, "250" goes 2, 25, 250 and is returned as
        // 100.
        const int start = at_;
        value = 0;
        while (!at_end() && text_[at_] >= '0' && text_[at_] <= '9') {
            if (value <= ceiling)
                value = value * 10 + (text_[at_] - '0');
            ++at_;
        }
        if (value > ceiling)
            value = ceiling;
        return at_ > start;
    }

private:
    const QByteArray& text_;
    int at_ = 0;
};

// The update on `line` when the line holds one: "<phase word><blanks>[<bar>]<blanks><n>%", then
// either "<blanks><count> bytes" or (on a line that has ended) nothing but blanks.
bool parse_update(const QByteArray& line, bool terminated, TransferProgress& update) {
    Cursor cursor(line);
    TransferPhase phase = TransferPhase::none;
    for (const PhaseWord& candidate : phase_words)
        if (cursor.take(candidate.word)) {
            phase = candidate.phase;
            break;
        }
    if (phase == TransferPhase::none)
        return false;
    cursor.skip_blanks();
    if (!cursor.take('['))
        return false;
    cursor.skip_bar();
    if (!cursor.take(']'))
        return false;
    cursor.skip_blanks();
    int percent = 0;
    if (!cursor.take_number(100, percent) || !cursor.take('%'))
        return false;

    cursor.skip_blanks();
    int count = 0;
    // Only the presence of the count matters, so a ceiling of 0 discards its value.
    const bool has_count = cursor.take_number(0, count);
    if (has_count) {
        cursor.skip_blanks();
        if (!cursor.take("bytes"))
            return false;
        cursor.skip_blanks();
    }
    // An unfinished line ending in "20%" is refused because its byte count may still follow.
    if (!cursor.at_end() || !(has_count || terminated))
        return false;
    update = {phase, percent};
    return true;
}

} // namespace

std::vector<TransferProgress> ProgressParser::feed(const QByteArray& bytes) {
    std::vector<TransferProgress> updates;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            // The line must be parsed before the flag is reset, or an update already reported at
            // "bytes" would be reported again here.
            take_line(true, updates);
            line_.clear();
            line_settled_ = false;
            continue;
        }
        if (line_settled_)
            continue;
        line_.append(c);
        if (line_.size() > longest_line) {
            line_.clear();
            line_settled_ = true;
        } else if (c == 's') {
            // Earlier letters also trigger this: "Eras" is tried, matches no phase word and leaves
            // the line open.
            take_line(false, updates); // "... bytes" may complete the update
        }
    }
    return updates;
}

void ProgressParser::take_line(bool terminated, std::vector<TransferProgress>& updates) {
    if (line_settled_ || line_.isEmpty())
        return;
    TransferProgress update;
    if (!parse_update(line_, terminated, update))
        return;
    line_settled_ = true;
    latest_ = update;
    updates.push_back(update);
}

} // namespace DFU
