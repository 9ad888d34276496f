#include "progress_wiring.h"

#include "globals.h"
#include "main_window.h"
#include "progress_bar.h"
#include "progress_parser.h"
#include "sm_a.h"
#include "sm_b.h"

namespace {

// The share of the bar each phase fills: a download erases, then writes; a verification reads.
std::pair<double, double> share_of(DFU::TransferPhase phase) {
    switch (phase) {
    case DFU::TransferPhase::erasing:
        return {0.0, 0.5};
    case DFU::TransferPhase::writing:
        return {0.5, 1.0};
    case DFU::TransferPhase::reading:
    case DFU::TransferPhase::none:
        break;
    }
    return {0.0, 1.0};
}

// The settings entry of the bar's format for a phase; empty for none.
QString format_id(DFU::TransferPhase phase) {
    switch (phase) {
    case DFU::TransferPhase::erasing:
        return "progress_erasing";
    case DFU::TransferPhase::writing:
        return "progress_writing";
    case DFU::TransferPhase::reading:
        return "progress_verifying";
    case DFU::TransferPhase::none:
        break;
    }
    return {};
}

} // namespace

void connect_transfer_progress(MainWindow* window) {
    ProgressBar* bar = window->progressBar;
    if (!bar) {
        return;
    }
    // Queued from the worker, in the order it reported; a run that prints nothing leaves
    // the timed run in place.
    const auto show_progress = [bar](DFU::TransferPhase phase, int percent) {
        const QString id = format_id(phase);
        if (!id.isEmpty()) {
            const auto [from, to] = share_of(phase);
            bar->showProgress(settings.gui.text(id), percent, from, to);
        }
    };
    QObject::connect(sm_A, &SM_A::sig_TransferProgress, bar, show_progress);
    // A write whose leave the unit did not confirm ends the bar as a good write does.
    QObject::connect(sm_A, &SM_A::sig_FwWriteJudged, bar, [bar](const DFU::WriteOutcome& outcome) {
        if (!outcome.written()) {
            bar->showFailure(settings.gui.text("progress_writeFailed"));
        }
    });
    // The failed bar stays in sight while the unit is away; the next unit read takes it
    // down before the button may be offered again in its place.
    QObject::connect(sm_B, &SM_B::sig_DeviceConnected, bar, [bar] {
        if (bar->showsFailure()) {
            bar->clearFailure();
        }
    });
}
