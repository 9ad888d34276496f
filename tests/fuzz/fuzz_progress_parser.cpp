#include "progress_parser.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// dfu-util's standard output during a transfer, cut into reads at places the input chooses:
// the first byte is the length of every read (0 feeds it all at once).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int step = data[0] == 0 ? int(size) : data[0];
    const QByteArray output(reinterpret_cast<const char*>(data + 1), int(size - 1));
    DFU::ProgressParser parser;
    DFU::ProgressParser whole;
    std::vector<DFU::TransferProgress> pieces;
    for (int at = 0; at < output.size(); at += step) {
        for (const DFU::TransferProgress& update : parser.feed(output.mid(at, step))) {
            if (update.percent < 0 || update.percent > 100) {
                __builtin_trap();
            }
            pieces.push_back(update);
        }
    }
    // Where the reads are cut makes no difference to the updates.
    if (whole.feed(output) != pieces) {
        __builtin_trap();
    }
    return 0;
}
