/*
 * Prepares the working directory step by step and returns at the first failure with a text for the
 * user. The directory must exist before the command path is set and the files are extracted, and
 * the execute permission comes last.
 */
#include "working_setup.h"

#include "carried_files.h"
#include "command.h"
#include "files.h"
#include "simulator.h"
#include "support_misc.h"

namespace cli {

QString prepare_working_directory(bool use_simulator) {
    if (!Files::external_dir.isValid()) {
        return "the working directory cannot be made in " + Files::WorkingDir::parent() + " (" +
               Files::external_dir.errorString() + "); set TMPDIR to a folder this user may write";
    }
    if (use_simulator) {
        simulator::setup_for_simulated_dfu_util(simulator::normal);
    } else {
        // A process-wide setting: it stays in force for the commands run after this function
        // returns.
        DFU::Command::path = Files::external_dir.path();
    }
    Files::remove_abandoned_working_dirs();
    const Files::Extraction extraction = Files::extract_and_prove(
        {Files::desired_FW_bin, Files::dfu_util_executable, Files::libusb_library});
    // Stands in for the name when the extraction reports a failure without naming a file.
    const QString file = extraction.file.isEmpty() ? QString("a file") : extraction.file;
    switch (extraction.outcome) {
    case Files::Extraction::done:
        break;
    case Files::Extraction::no_directory:
        return "no working directory: " + Files::external_dir.errorString();
    case Files::Extraction::not_extracted:
        return file + " cannot be put into " + Files::external_dir.path() +
               " (is its file system full or read-only? set TMPDIR to another folder)";
    case Files::Extraction::not_proven:
        return "the copy of " + file + " in " + Files::external_dir.path() +
               " is not the file this program carries (set TMPDIR to another folder)";
    }
    // Reached only when the extraction reported `done`, so a copy that failed its proof is not
    // made executable here.
    if (!support_misc::mark_file_executable(DFU::dfu_util::full_path())) {
        return "cannot make " + DFU::dfu_util::full_path() + " executable";
    }
    return QString();
}

} // namespace cli
