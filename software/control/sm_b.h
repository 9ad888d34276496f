#pragma once

#include "device_info.h"
#include "product.h"
#include "sm_a.h"
#include "unit_verdict.h"
#include "worker_signal_relay.h"

#include <QState>
#include <QStateMachine>
#include <QString>
#include <functional>

// The upgrade state machine: turns the worker's reports into the upgrade states that the
// window shows, and gives the worker its download and verify commands. Lives in the GUI
// thread.
class SM_B : public QStateMachine {
    Q_OBJECT
public:
    SM_B(SM_A* sm_a, Device::Type desired_ID, QString desired_revision);

    void add_connections();
    void enable_debug_output();

    SM_A* sm_a; // not owned
    QState* B1;
    QState* B2;
    QState* B3;
    QState* B4;
    QState* B6;
    QState* B7;
    QState* B8;
    QState* B9;
    // Taken when the machine leaves B1, reset whenever it enters B1.
    DFU::DeviceInfo device_info;
    // The unit that device_info describes; the machine's commands are meant for it alone.
    DFU::DeviceItem unit;
    // What the rules make of device_info, taken with it.
    upgrade::UnitJudgment judgment;

    // Whether a unit may be written now; unset: always. A front end's own rule (its service
    // record required and not writable) says no, and then no download is given, whatever
    // state the machine is in.
    std::function<bool()> may_write;
    bool writes_allowed() const { return !may_write || may_write(); }
    // In a state that offers the download (B2, B7, B9 for a unit the verdict lets be
    // written), whether or not writes are allowed.
    bool offers_download() const;

    static Device::Type desired_ID;
    static QString desired_revision;

signals:
    void sig_UpgradeImpossible();
    void sig_UpgradePossible();
    void sig_DifferingRevision();
    void sig_DoDownload();
    void sig_UploadingVerifying();
    void sig_FwMatches();
    void sig_FwDiffers();
    void sig_DeviceConnected();
    void sig_InvalidProduct();
    // On entering B3, right before the worker is given the download: the machine really
    // upgrades now (a click elsewhere, or after a stop, moves nothing).
    void sig_Upgrading();

public slots:
    void do_download();

private:
    QState* add_state(const char* name);

    // The worker's device information as it was when it emitted the sig_DevConn() that is
    // being handled; what the guards and the B1 exit action read.
    const DFU::DeviceInfo& reported() const { return relay.reported_info(); }
    // The verdict on the reported unit: the guards act on it alone.
    upgrade::UnitJudgment reported_judgment() const;
    bool device_has_valid_type() const;
    bool device_has_desired_revision() const;

    // The worker's signals that move the machine reach it through here.
    WorkerSignalRelay relay;
};
