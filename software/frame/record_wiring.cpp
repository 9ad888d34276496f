#include "record_wiring.h"

#include "attempt_recording.h"
#include "attempt_tracker.h"
#include "globals.h"
#include "last_upgrade_line.h"
#include "main_window.h"
#include "notice_board.h"
#include "sm_a.h"
#include "sm_b.h"
#include "upgrade_permission.h"

#include <QDebug>
#include <QLocale>
#include <memory>

namespace {

struct RecordState {
    record::Settings settings;
    // Whether units may be written: without a required record at once; with one, once the
    // record is known to be writable, and never again once an attempt could not be kept.
    enum class Permission { unknown, granted, refused };
    Permission permission = Permission::unknown;
    QString serial;    // the unit selected last
    QString last_text; // the line for it, shown while it is connected
};

QString reason_id(RecordWriter::Failure failure) {
    switch (failure) {
    case RecordWriter::Failure::unwritable:
        return "record_whyUnwritable";
    case RecordWriter::Failure::newer:
        return "record_whyNewer";
    case RecordWriter::Failure::damaged:
        return "record_whyDamaged";
    case RecordWriter::Failure::write_failed:
        break;
    }
    return "record_whyWriteFailed";
}

// The unit is connected once the machine has read it and left B1.
bool unit_connected() {
    return sm_B && sm_B->isRunning() && !sm_B->configuration().contains(sm_B->B1);
}

void show_line(MainWindow* window, const RecordState& state) {
    show_last_upgrade(window, unit_connected() ? state.last_text : QString());
}

} // namespace

void connect_service_record(MainWindow* window, AttemptRecording* recording,
                            const record::Settings& record_settings) {
    auto state = std::make_shared<RecordState>();
    state->settings = record_settings;
    if (record::may_upgrade(record_settings, false)) {
        state->permission = RecordState::Permission::granted;
    }
    // Decided in the machine itself: no download is given without the permission, whatever
    // the button shows.
    sm_B->may_write = [state] { return state->permission == RecordState::Permission::granted; };

    QObject::connect(recording, &AttemptRecording::opened, window, [window, state](bool writable) {
        if (!writable || state->permission != RecordState::Permission::unknown) {
            return;
        }
        state->permission = RecordState::Permission::granted;
        qInfo() << "The service record is writable: units may be written";
        // A unit read while the record was being opened is offered now.
        if (sm_B->offers_download()) {
            window->enableDownload();
        }
    });
    QObject::connect(
        recording, &AttemptRecording::not_recorded, window,
        [window, state](const QString&, RecordWriter::Failure failure) {
            const QString reason = reason_id(failure);
            const QStringList args{settings.gui.text(reason)};
            const QStringList english{settings.gui.english_text(reason)};
            if (record::may_upgrade(state->settings, false)) {
                // The upgrade goes on; the notice stands where no news of it is shown.
                noticeBoard->set_standing("notice_notRecorded", args, english);
                return;
            }
            state->permission = RecordState::Permission::refused;
            qWarning() << "The service record is required ([record] required=true) and cannot be "
                          "written: no unit is written";
            window->disableDownload();
            noticeBoard->set_standing("notice_recordRequired", args, english);
        });

    // The line: asked for at each unit's selection, passing over the attempt that has just
    // begun, so that it tells the upgrade before this one; asked again when the attempt ends,
    // and then it tells this one (where the record kept it).
    QObject::connect(sm_A, &SM_A::sig_UnitSelected, window,
                     [window, state, recording](const QString& serial, const QString&) {
                         state->serial = serial;
                         state->last_text.clear();
                         show_line(window, *state);
                         recording->ask_last_upgrade(serial, attemptTracker->attempt().attempt_id);
                     });
    QObject::connect(attemptTracker, &AttemptTracker::finished, window,
                     [state, recording](const upgrade::Attempt& attempt) {
                         if (!attempt.serial.isEmpty() && attempt.serial == state->serial) {
                             recording->ask_last_upgrade(attempt.serial, QString());
                         }
                     });
    QObject::connect(recording, &AttemptRecording::last_upgrade, window,
                     [window, state](const QString& serial, const upgrade::Attempt& attempt,
                                     const QString& bench) {
                         if (serial != state->serial) {
                             return; // about a unit that has been replaced since
                         }
                         state->last_text = attempt.attempt_id.isEmpty()
                                                ? QString()
                                                : last_upgrade_text(settings.gui, QLocale::system(),
                                                                    attempt, bench);
                         show_line(window, *state);
                     });
    QObject::connect(sm_B->B1, &QState::entered, window,
                     [window] { show_last_upgrade(window, QString()); });
    QObject::connect(sm_B->B1, &QState::exited, window,
                     [window, state] { show_line(window, *state); });
}
