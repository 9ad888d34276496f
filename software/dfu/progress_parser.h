#pragma once

#include <QByteArray>
#include <QMetaType>
#include <vector>

// Reads the progress that dfu-util 0.11 prints on standard output during a transfer. Each update
// is one unbuffered write that starts with "\r" and redraws the line, for example
//   "\rErase   \t[=====                    ]  20%        81920 bytes"
//   "\rDownload\t[==========               ]  40%       161792 bytes"
//   "\rUpload\t[===                      ]  12%        49152 bytes"
// and a phase ends with "\n<phase> done.\n". A pipe may split an update across reads, so the
// parser keeps the unfinished line between calls; it holds no state outside the object.
namespace DFU {

enum class TransferPhase : int { none = 0, erasing = 1, writing = 2, reading = 3 };

struct TransferProgress {
    TransferPhase phase = TransferPhase::none;
    int percent = 0; // 0..100

    bool operator==(const TransferProgress& other) const {
        return phase == other.phase && percent == other.percent;
    }
    bool operator!=(const TransferProgress& other) const { return !(*this == other); }
};

class ProgressParser {
public:
    // Fed dfu-util's standard output as it arrives; returns the updates completed by these
    // bytes, in order. An update is complete at its " bytes" count, or at the "\r" or "\n"
    // that ends it. Text that is not a progress update is skipped.
    std::vector<TransferProgress> feed(const QByteArray& bytes);

    // The last update seen so far; phase none while there was none.
    TransferProgress latest() const { return latest_; }

private:
    void take_line(bool terminated, std::vector<TransferProgress>& updates);

    QByteArray line_;           // since the last "\r" or "\n"
    bool line_settled_ = false; // the line gave its update, or is too long to be one
    TransferProgress latest_;
};

} // namespace DFU

Q_DECLARE_METATYPE(DFU::TransferPhase)
