#pragma once

#include "device_info.h"

#include <QObject>

class SM_A;

// Carries the worker's reports into the thread of the state machine, one by one and in the
// order of emission. Qt's state machine listens to a signal only while a state with a
// transition on it is active, and it handles the worker's reports later, as queued events:
// a report made before the machine has caught up with the previous one would find no
// listener and be lost. The relay's connections to the worker are permanent; it re-emits
// each report in its own thread, where the machine takes it at once.
class WorkerSignalRelay : public QObject {
    Q_OBJECT
public:
    explicit WorkerSignalRelay(SM_A* worker);

    // The worker's device information as it was when it emitted the sig_DevConn() that is
    // being relayed (and, until the next one, that was relayed last).
    const DFU::DeviceInfo& reported_info() const { return info; }
    // The unit that reported_info() describes.
    const DFU::DeviceItem& reported_unit() const { return unit; }

signals:
    void dev_conn();
    void no_dev_conn();
    void fw_uploaded_matches();
    void fw_uploaded_differs();

private:
    DFU::DeviceInfo info; // this object's thread only
    DFU::DeviceItem unit; // this object's thread only
};
