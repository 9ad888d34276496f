/*
 * Drives the upgrade from the worker's reports. The constructor builds the states and transitions,
 * and add_connections hangs the actions on entering and leaving them. A connection report is
 * judged by the guards while the machine is still in B1; leaving B1 then stores the information,
 * unit and verdict that the later states work with. B3 and B4 hand the worker a command for that
 * stored unit, and its reports move the machine on. After a download the unit is read again from
 * B1, so a successful write leads on to the verification in B4.
 */
#include "sm_b.h"

#include "guarded_transition.h"

#include <QDebug>
#include <QSet>
#include <cstdio>
#include <utility>

Device::Type SM_B::desired_ID = Device::invalid;
QString SM_B::desired_revision;

SM_B::SM_B(SM_A* sm_a, Device::Type desired_ID, QString desired_revision)
    : QStateMachine(nullptr), sm_a(sm_a), relay(sm_a) {
    // These are static and the parameters hide them, hence the qualified names; a second machine
    // would change the target of the first too.
    SM_B::desired_ID = desired_ID;
    SM_B::desired_revision = std::move(desired_revision);

    B1 = add_state("B1: No (DFU-SE) dev. conn.");
    B2 = add_state("B2: Conn. to (DFU-SE) dev. with diff. FW rev.");
    B3 = add_state("B3: Upgrading FW");
    B4 = add_state("B4: Uploading and verifying FW");
    B6 = add_state("B6: FW in dev. matches");
    B7 = add_state("B7: FW in dev. differs");
    B8 = add_state("B8: Invalid (DFU-SE) dev. conn.");
    B9 = add_state("B9: Conn. to (DFU-SE) dev. with Empty OTP.");
    setInitialState(B1);

    // Qt takes the first of these whose guard holds, so their order decides.
    const auto add_guarded = [this](QState* target, GuardedTransition::Guard guard) {
        auto* transition = new GuardedTransition(&relay, SIGNAL(dev_conn()), std::move(guard));
        transition->setTargetState(target);
        B1->addTransition(transition);
    };
    // The guards read the relay's report because device_info is filled only on leaving B1, after a
    // guard has held. If none holds, the machine stays in B1.
    add_guarded(B9,
                [this] { return reported_judgment().verdict == upgrade::UnitVerdict::blank_otp; });
    add_guarded(B8, [this] { return reported().valid && !device_has_valid_type(); });
    add_guarded(B2, [this] { return device_has_valid_type() && !device_has_desired_revision(); });
    add_guarded(B4, [this] { return device_has_valid_type() && device_has_desired_revision(); });

    B2->addTransition(this, &SM_B::sig_DoDownload, B3);
    B2->addTransition(&relay, &WorkerSignalRelay::no_dev_conn, B1);
    // The only way out of B3: whether the download was made or dropped for a changed unit, the
    // worker starts a new pass, which reports no connection first.
    B3->addTransition(&relay, &WorkerSignalRelay::no_dev_conn, B1);
    // B4 needs no transition for a lost unit: the worker also ends a failed or dropped
    // verification with the differs signal, so the machine passes through B7 to B1.
    B4->addTransition(&relay, &WorkerSignalRelay::fw_uploaded_matches, B6);
    B4->addTransition(&relay, &WorkerSignalRelay::fw_uploaded_differs, B7);
    B6->addTransition(&relay, &WorkerSignalRelay::no_dev_conn, B1);
    B7->addTransition(this, &SM_B::sig_DoDownload, B3);
    B7->addTransition(&relay, &WorkerSignalRelay::no_dev_conn, B1);
    B8->addTransition(&relay, &WorkerSignalRelay::no_dev_conn, B1);
    B9->addTransition(this, &SM_B::sig_DoDownload, B3);
    B9->addTransition(&relay, &WorkerSignalRelay::no_dev_conn, B1);

    add_connections();
}

QState* SM_B::add_state(const char* name) {
    auto* state = new QState();
    state->setObjectName(name);
    addState(state);
    return state;
}

upgrade::UnitJudgment SM_B::reported_judgment() const {
    DFU::DesiredFirmware desired;
    desired.type = desired_ID;
    desired.revision = desired_revision;
    return upgrade::judge_unit(reported(), desired);
}

bool SM_B::device_has_valid_type() const {
    const DFU::DeviceInfo& info = reported();
    // Printed at each guard's call: a valid unit of the desired type and revision gives three
    // lines, from the guards of B8, B2 and B4.
    std::printf("device_has_valid_type(%i): valid %i, device_type: %i\n", int(desired_ID),
                int(info.valid), int(info.device_type));
    std::fflush(stdout);
    return reported_judgment().of_desired;
}

bool SM_B::device_has_desired_revision() const {
    return reported_judgment().verdict == upgrade::UnitVerdict::current;
}

// Called once, by the constructor; a second call would run every action twice, commands included.
void SM_B::add_connections() {
    connect(B1, &QState::entered, this, [this] {
        emit sig_UpgradeImpossible();
        device_info = DFU::DeviceInfo();
        unit = DFU::DeviceItem();
        judgment = upgrade::UnitJudgment();
    });
    // Runs before the target state's entry action, so B3, B4 and B9 find unit and judgment already
    // set.
    connect(B1, &QState::exited, this, [this] {
        device_info = reported();
        unit = relay.reported_unit();
        judgment = reported_judgment();
        qInfo().noquote() << "Device connected with:\n" << device_info;
        emit sig_DeviceConnected();
    });
    connect(B2, &QState::entered, this, [this] {
        emit sig_UpgradePossible();
        emit sig_DifferingRevision();
    });
    connect(B3, &QState::entered, this, [this] {
        emit sig_Upgrading();
        sm_a->set_command(SM_A::download, unit);
    });
    connect(B4, &QState::entered, this, [this] {
        emit sig_UploadingVerifying();
        sm_a->set_command(SM_A::upload_and_compare, unit);
    });
    connect(B6, &QState::entered, this, [this] { emit sig_FwMatches(); });
    connect(B7, &QState::entered, this, [this] {
        emit sig_UpgradePossible();
        emit sig_FwDiffers();
    });
    connect(B8, &QState::entered, this, [this] { emit sig_InvalidProduct(); });
    connect(B9, &QState::entered, this, [this] {
        // Only a service build may write a unit that was never programmed.
        if (judgment.may_write) {
            emit sig_UpgradePossible();
        } else {
            emit sig_UpgradeImpossible();
        }
        emit sig_DifferingRevision();
    });
}

void SM_B::do_download() {
    if (!writes_allowed()) {
        qInfo() << "SM_B: the download is refused: writes are not allowed";
        return;
    }
    emit sig_DoDownload();
}

// False while the machine is not running, as no state is active then.
bool SM_B::offers_download() const {
    const QSet<QAbstractState*> states = configuration();
    return states.contains(B2) || states.contains(B7) ||
           (states.contains(B9) && judgment.may_write);
}

void SM_B::enable_debug_output() {
    qInfo() << "SM_B: Add connections to show emitted signals";
    const auto log_signal = [this](void (SM_B::*signal)(), const char* name) {
        const QString text = QString("SM_B: /sig_%1").arg(name);
        connect(this, signal, this, [text] { qDebug() << text; });
    };
    log_signal(&SM_B::sig_UpgradeImpossible, "UpgradeImpossible");
    log_signal(&SM_B::sig_UpgradePossible, "UpgradePossible");
    log_signal(&SM_B::sig_DifferingRevision, "DifferingRevision");
    log_signal(&SM_B::sig_DoDownload, "DoDownload");
    log_signal(&SM_B::sig_UploadingVerifying, "UploadingVerifying");
    log_signal(&SM_B::sig_FwMatches, "FwMatches");
    log_signal(&SM_B::sig_FwDiffers, "FwDiffers");
    log_signal(&SM_B::sig_DeviceConnected, "DeviceConnected");
    log_signal(&SM_B::sig_InvalidProduct, "InvalidProduct");

    // Connected after the entry actions, so entering B6 logs FwMatches before its "entered" line.
    for (QState* state : {B1, B2, B3, B4, B6, B7, B8, B9}) {
        connect(state, &QState::entered, this,
                [state] { qDebug() << QString("SM_B: entered %1").arg(state->objectName()); });
    }
}
