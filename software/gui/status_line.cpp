#include "status_line.h"

#include <QHash>

namespace StatusLine {

QString id_without_unit(const QString& notice_id, const QString& shown_id) {
    static const QHash<QString, QString> status_for_notice = {
        // A unit is attached, but the tool cannot use it.
        {"notice_severalUnits", "status_severalUnits"},
        {"notice_unitNotReady", "status_devNotReady"},
        {"notice_unitBusy", "status_devBusy"},
        {"notice_unitLockUnusable", "status_devBusy"},
        {"notice_accessDenied", "status_devNoAccess"},
        {"notice_accessDeniedPackaged", "status_devNoAccess"},
        {"notice_readFailed", "status_devNoAnswer"},
        // The tool cannot look for units: the cable is not the question.
        {"notice_listFailed", "status_noListing"},
        {"notice_toolCannotRun", "status_noListing"},
        {"notice_toolChanged", "status_noListing"},
        {"notice_workingFilesMissing", "status_noListing"},
        // A unit is attached, but the computer could not keep what was read from it.
        {"notice_diskFull", "status_devUnkept"},
        {"notice_fileUnwritable", "status_devUnkept"},
        // Written: the unit restarts with its new firmware and leaves the bootloader.
        {"notice_written", "status_devRestarted"},
        // A unit was there and has left since.
        {"notice_writeFailed", "status_devGone"},
        {"notice_nothingWritten", "status_devGone"},
        // Nothing was written or compared: the unit that was there is read again, or gone.
        {"notice_imageChangedBeforeWrite", "status_devGone"},
        {"notice_imageChangedBeforeVerify", "status_devGone"},
        {"notice_verifyInterrupted", "status_devGone"},
        {"notice_verifyStalled", "status_devGone"},
        {"notice_verified", "status_devGone"},
        {"notice_differs", "status_devGone"},
        // Nothing is written without the service record that the settings require.
        {"notice_recordRequired", "status_recordRequired"},
    };
    if (notice_id.startsWith("notice_stopped") || notice_id == "notice_waitingForWrite") {
        return shown_id.isEmpty() ? QString("status_noDev") : shown_id;
    }
    return status_for_notice.value(notice_id, "status_noDev");
}

namespace {

QString owned(const Settings::GUI& gui, const QString& id, const QString& revision) {
    const QString text = gui.optional_text(id);
    return text.isEmpty() ? revision : text.arg(revision);
}

} // namespace

QString revision_in_tool(const Settings::GUI& gui, const QString& revision) {
    return owned(gui, "revision_inTool", revision);
}

QString revision_on_unit(const Settings::GUI& gui, const QString& revision) {
    return owned(gui, "revision_onUnit", revision);
}

} // namespace StatusLine
