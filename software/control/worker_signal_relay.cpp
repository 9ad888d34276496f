#include "worker_signal_relay.h"

#include "sm_a.h"

#include <QMetaObject>
#include <utility>

WorkerSignalRelay::WorkerSignalRelay(SM_A* worker) {
    // The worker may write its record again before this thread gets to the report, so the
    // copy is made in the emitting thread, at the emission, and travels with the report.
    // Emitted in this thread (as tests do), it is relayed at once.
    connect(
        worker, &SM_A::sig_DevConn, this,
        [this, worker] {
            DFU::DeviceInfo copy = worker->device_info;
            DFU::DeviceItem reported = worker->reported_unit();
            QMetaObject::invokeMethod(
                this,
                [this, copy = std::move(copy), reported = std::move(reported)] {
                    info = copy;
                    unit = reported;
                    emit dev_conn();
                },
                Qt::AutoConnection);
        },
        Qt::DirectConnection);
    connect(worker, &SM_A::sig_NoDevConn, this, &WorkerSignalRelay::no_dev_conn);
    connect(worker, &SM_A::sig_FwUploadedMatches, this, &WorkerSignalRelay::fw_uploaded_matches);
    connect(worker, &SM_A::sig_FwUploadedDiffers, this, &WorkerSignalRelay::fw_uploaded_differs);
}
