/*
 * Takes the arguments through to an exit status, choosing between the history, the help and
 * version texts, the bench and a run on a single unit. Language, parsing and record settings come
 * first, in that order, because each later step depends on them. The single-unit run then prepares
 * the working directory, opens the service record where one is kept, and hands everything to
 * Sequence. Once a reporter exists, a refusal here is told as an error event followed by a
 * finished event with the status.
 */
#include "cli_main.h"

#include "attempt_recorder.h"
#include "bench.h"
#include "cli_options.h"
#include "command.h"
#include "desired_firmware.h"
#include "exit_status.h"
#include "files.h"
#include "forwarder.h"
#include "history_command.h"
#include "interruption.h"
#include "json_reporter.h"
#include "plain_reporter.h"
#include "record_memory.h"
#include "record_settings.h"
#include "sequence.h"
#include "ui_language.h"
#include "upgrade_permission.h"
#include "working_setup.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace cli {

namespace {

// The device layer logs every command; people and scripts read the events instead.
void drop_log_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Converts to the locale's encoding and flushes at once, so the text does not sit in a buffer when
// the stream is a pipe.
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Only standard output is tested for being a terminal; redirecting standard error alone does not
// change the flag.
std::unique_ptr<Reporter> make_reporter(bool json) {
    if (json) {
        return std::make_unique<JsonReporter>(stdout);
    }
    return std::make_unique<PlainReporter>(stdout, stderr, ::isatty(STDOUT_FILENO) == 1);
}

} // namespace

int run_program(const QStringList& arguments) {
    // The history loads the user's language itself, only when it has a message to tell.
    if (names_history(arguments)) {
        return run_history(arguments);
    }
    // Has to precede parsing, because the parser's messages and the help text are translated at
    // the moment they are built.
    support::install_translations(support::desktop_ui_language());
    const ParsedCommandLine parsed = parse_command_line(arguments);
    switch (parsed.outcome) {
    case ParsedCommandLine::help:
        print(stdout, help_text());
        return done;
    case ParsedCommandLine::version:
        print(stdout, version_text());
        return done;
    case ParsedCommandLine::error:
        print(stderr, "velanto-upgrade-cli: " + parsed.message + "\n" +
                          QCoreApplication::translate("cli::CommandLine",
                                                      "Try 'velanto-upgrade-cli --help'.") +
                          "\n");
        return usage;
    case ParsedCommandLine::run:
        break;
    }
    const Options& options = parsed.options;
    if (!options.verbose) {
        qInstallMessageHandler(drop_log_messages);
    }
    DFU::take_time_out_from_environment();
    note_termination_signals();
    // A password in the shared record's setting is refused before anything runs.
    const record::Settings record_settings = record::load_settings();
    // No reporter exists yet, so this message is plain text on standard error even with --json.
    if (!record_settings.ok()) {
        print(stderr, "velanto-upgrade-cli: " + record_settings.message + "\n");
        return usage;
    }
    // The bench leaves here, before the reporter, working directory and recorder of the
    // single-unit run are set up.
    if (options.subcommand == Subcommand::bench) {
        return run_bench(options, record_settings);
    }
    const std::unique_ptr<Reporter> reporter = make_reporter(options.json);

    // An empty string means success; otherwise the text becomes the error's detail.
    const QString problem = prepare_working_directory(options.simulator);
    if (!problem.isEmpty()) {
        reporter->report(
            {EventKind::error,
             {{"reason", reason_name(ErrorReason::setup_failed)}, {"detail", problem}}});
        reporter->report({EventKind::finished, {{"exit_status", int(start_failed)}}});
        return start_failed;
    }
    SequenceSetup setup;
    setup.desired_image_path = Files::working_path(Files::desired_FW_fileName_bin);
    setup.upload_path = Files::working_path(Files::uploaded_FW_fileName_bin);
    setup.desired = DFU::desired_firmware();
    // keep=false: no record is opened, made or forwarded to.
    const bool attempts =
        (options.subcommand == Subcommand::upgrade || options.subcommand == Subcommand::verify) &&
        record_settings.keep;
    AttemptRecorder recorder(*reporter, record_settings);
    // The short circuit matters: recorder.open() runs only for upgrade and verify with a kept
    // record, so list and info never open one here. may_upgrade then decides from the settings
    // whether a failed open bars the run.
    if (attempts && !record::may_upgrade(record_settings, recorder.open())) {
        // Asked never to upgrade without the record: refused before the unit is touched.
        reporter->report({EventKind::error,
                          {{"reason", reason_name(ErrorReason::setup_failed)},
                           {"detail", "the service record is required ([record] required=true) "
                                      "and cannot be written: " +
                                          recorder.problem()}}});
        reporter->report({EventKind::finished, {{"exit_status", int(start_failed)}}});
        return start_failed;
    }
    if (attempts) {
        setup.observer = &recorder;
    }
    // Set for each subcommand that gets this far, even with keep=false. setup holds plain pointers
    // to memory and recorder, so both must outlive the Sequence, which ends with the statement
    // that runs it.
    RecordMemory memory(record::record_file_path());
    setup.memory = &memory;
    const int status = Sequence(options, setup, *reporter).run();
    if (attempts && record_settings.has_shared()) {
        // Forwarded once the write is over, by a deadline; the status stays the run's.
        record::ForwardJob forwarding(record::record_file_path(), record_settings);
        // The wait gets 3000 ms, a little more than the 2500 given to start, so the job's own
        // limit can run out first. The outcome of the forwarding is not looked at.
        forwarding.start(2500);
        forwarding.wait(QDeadlineTimer(3000));
    }
    return status;
}

} // namespace cli
