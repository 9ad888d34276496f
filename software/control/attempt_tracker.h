#pragma once

#include "attempt.h"
#include "desired_firmware.h"
#include "run_fault.h"

#include <QObject>
#include <QString>

class SM_A;
class SM_B;

// The window's attempt at a unit, followed by serial from its first read through the write and
// the unit's restart to its verification: the window's machine forgets a unit when it leaves
// the bus, the attempt does not. Listens to the worker's reports and the machine's states, in
// the GUI thread; carries no text.
class AttemptTracker : public QObject {
    Q_OBJECT
public:
    AttemptTracker(SM_A* worker, SM_B* machine, DFU::DesiredFirmware image,
                   QObject* parent = nullptr);

    // The attempt under way or, once it has ended, the last one; empty id before the first.
    const upgrade::Attempt& attempt() const { return current; }

    // Written, and waiting for the unit's return to be verified.
    bool awaiting_return() const { return !current.finished() && current.written(); }

public slots:
    // The window stops: an attempt under way ends as stopped.
    void stop();

signals:
    // After every change of attempt(), and once more when it finishes.
    void changed(const upgrade::Attempt& attempt);
    void finished(const upgrade::Attempt& attempt);

private:
    // A new attempt unless this serial's attempt still waits for its unit's return.
    void unit_selected(const QString& serial, const QString& path);
    void unit_judged();
    void unit_gone();
    void run_fault(DFU::RunFault fault);
    void write_judged(const DFU::WriteOutcome& outcome);
    void upload_failed(int exit_code, bool unit_still_listed);
    void read_failed();
    void begin(const QString& serial, const QString& path);
    void finish(upgrade::Outcome outcome);
    void tell();

    SM_B* machine;
    DFU::DesiredFirmware image;
    upgrade::Attempt current;
    bool read_again = false; // the failed read reported next is made again at the next pass
};
