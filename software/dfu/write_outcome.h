#pragma once

#include "command.h"
#include "progress_parser.h"

#include <QDebug>
#include <QMetaType>
#include <QString>

// What one download did to the unit, judged from all that dfu-util said. Both front ends tell
// the user this judgment; neither looks at the exit code itself.
//
// ST's system-memory bootloader resets on the leave request that ends a download with
// ":leave": it never answers the status request after the zero-length download, or it resets
// before it acknowledges that download. dfu-util has then printed "File downloaded
// successfully" (it prints that only when every block was written) and fails afterwards with
//   dfu-util: Error during download get_status
// or
//   dfu-util: dfuse_download: libusb_control_transfer returned -9 (LIBUSB_ERROR_PIPE)
//   dfu-util: Error during download
// and exit code 74. 0.10 and later print "Submitting leave request..." before that download,
// 0.9 does not. After the success line only the leave's zero-length download can fail with
// these two messages, so such a run wrote the whole image: the verification after the unit's
// return decides, as after any write. Anything that failed before the success line, or after
// it with another message, is a failed write.
namespace DFU {

enum class WriteVerdict : int {
    written = 0,                   // exit code 0
    written_leave_unconfirmed = 1, // whole image downloaded; only the leave failed
    failed = 2,
};

struct WriteOutcome {
    WriteVerdict verdict = WriteVerdict::failed;
    int exit_code = 0;
    // The last progress dfu-util printed; phase none when it printed none.
    TransferProgress reached;
    // dfu-util printed "File downloaded successfully".
    bool image_downloaded = false;

    // The unit holds the whole image, as far as dfu-util can tell; the verification proves it.
    bool written() const { return verdict != WriteVerdict::failed; }

    // Why the write counts as it does, for the log.
    operator QString() const;
};

QDebug operator<<(QDebug debug, const WriteOutcome& outcome);

// Judges a download run. `last` is the progress parser's latest update for the run's output.
WriteOutcome judge_write(const CommandResult& run, TransferProgress last);
// The same, with the run's output parsed here.
WriteOutcome judge_write(const CommandResult& run);

} // namespace DFU

Q_DECLARE_METATYPE(DFU::WriteOutcome)
