#!/usr/bin/env python3
"""Times the program against the bare tool it drives, side by side, on the virtual unit.

Run by scripts/benchmarks.sh on a private X display, with the release build in BUILD. Every row
pairs the program with its baseline in the same repetition (one after the other), and the
table gives the median ratio program/baseline over its pairs and its spread (lowest to
highest). Nothing here judges the figures: the table is the result.

Where the program sleeps by design (the worker's 500 ms pause before a listing after a
unit was lost, its 1000 ms poll interval while a unit is attached, and the rest of a poll
interval a click falls into), that time is taken off. The virtual unit's trace
(VELANTO_VUNIT_TRACE) tells when each dfu-util run started to use libusb, which times both
sides from the same kind of moment.

A dfu-util run against the virtual unit varies by some 10 ms, which is a large part of the
rows "unit attached to install enabled" and "verification". After its upgrade run, the
program in each repetition therefore sees K more units arrive (--samples, default 4): one that
needs the upgrade, which it judges, then one that runs the desired image, which it verifies on
arrival, and so on, each plugged in once the program has seen the one before it leave. Each of
these samples is paired with one run of its baseline, right before or right after it (the
order alternates), while the program is still running: the load of the shared machine drifts
over seconds, which pairs made far apart would not cancel. These baselines run on a unit
directory of their own, so they never wait for the program's unit, and at moments when the
program's worker sleeps (its poll interval after it judged or verified the unit, its pause
after the unit before left), so that the program's polling, a listing about once a second
while it runs, does not load the baseline's side: the program does nothing else either while
it judges or verifies a unit. The other baselines run with no program running.
"""

import argparse
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RESTART_DELAY_MS = 500  # the worker's pause before listing after a unit was lost
POLL_INTERVAL_MS = 1000  # the worker's pause between polls while a unit is attached
IMAGE_BYTES = 402612
# What the program sets for itself (it paints with the raster engine only).
NO_OPENGL = {"QT_XCB_GL_INTEGRATION": "none"}
TITLE = "Velanto Firmware Upgrade Tool"
# The virtual unit's timing profile of an STM32F4 at its datasheet's typical figures.
TYPICAL = "stm32f4-typical"


def now_ms():
    return time.monotonic() * 1000.0  # CLOCK_MONOTONIC, as the virtual unit's trace


class Bench:
    def __init__(self, build, quick):
        self.build = build
        self.quick = quick
        self.root = tempfile.mkdtemp(prefix="velanto-bench-")
        self.program = os.path.join(build, "velanto-upgrade")
        self.vunit_tools = os.path.join(build, "virtual-unit")
        self.dfu_util = os.path.join(build, "software", "resources", "files", "dfu-util")
        self.image = os.path.join(build, "software", "resources", "files", "firmware.bin")
        self.mapwatch = os.path.join(build, "benchmarks", "velanto-bench-mapwatch")
        self.empty_window = os.path.join(build, "benchmarks", "velanto-bench-empty-window")
        self.text_window = os.path.join(build, "benchmarks", "velanto-bench-text-window")
        self.old_image = self.path("firmware_C1.bin")
        subprocess.run([os.path.join(build, "tools", "mkimage", "velanto-mkimage"), "firmware",
                        "--out", self.old_image, "--revision", "C1"], check=True)
        # On a tmpfs: the program's runtime directory, where it keeps its instance and unit
        # locks (a session's /run/user/UID is one; on a disk their writes would wait for it),
        # and the virtual unit's store with its trace. The virtual unit rewrites its state
        # files for every control request, some 430 renames in a verification: on a disk they
        # make up most of a dfu-util run and vary with the file system's writeback, which
        # neither side is measured for, as a real unit keeps its state in itself. The files
        # the program and the baselines read back stay in /tmp, where the program puts them.
        shm = "/dev/shm"
        fast = self.path("fast")
        if os.path.isdir(shm) and os.access(shm, os.W_OK):
            fast = tempfile.mkdtemp(prefix="velanto-bench-", dir=shm)
        else:
            os.mkdir(fast, 0o700)
        self.fast = fast
        runtime = os.path.join(fast, "runtime")
        os.mkdir(runtime, 0o700)
        self.trace = os.path.join(fast, "trace")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
                        VELANTO_VUNIT_DIR=os.path.join(fast, "unit"),
                        VELANTO_VUNIT_TRACE=self.trace, LD_LIBRARY_PATH=self.vunit_tools)

    def path(self, name):
        return os.path.join(self.root, name)

    def close(self):
        shutil.rmtree(self.fast, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)

    # --- the virtual unit -------------------------------------------------------------
    def vunit(self, *arguments):
        subprocess.run([os.path.join(self.vunit_tools, "velanto-vunit"), *arguments],
                       env=self.env, check=True, stdout=subprocess.DEVNULL)

    def make_unit(self, image, attached=True, timing=None):
        arguments = ["make", "--firmware", image, "--otp-type", "3", "--return-delay-ms", "0"]
        if timing:
            arguments += ["--timing", timing]
        self.vunit(*(arguments + ([] if attached else ["--detached"])))

    def clear_trace(self):
        open(self.trace, "w").close()

    def read_trace(self):
        events = []
        with open(self.trace) as trace:
            for line in trace:
                parts = line.split()
                if len(parts) >= 3:
                    events.append((float(parts[0]), int(parts[1]), " ".join(parts[2:])))
        return events

    def first_init_after(self, moment, found_unit=False):
        """When the first dfu-util run after `moment` started to use libusb; with
        found_unit, the run whose enumeration after `moment` first saw a unit."""
        starts = {}
        for at, pid, event in self.read_trace():
            if event == "init":
                starts.setdefault(pid, at)
                if not found_unit and at >= moment:
                    return at
            elif found_unit and event.startswith("list ") and at >= moment:
                if int(event.split()[1]) > 0 and pid in starts:
                    return starts[pid]
        raise RuntimeError("no dfu-util run in the virtual unit's trace")

    def last_init_before(self, moment):
        inits = [at for at, _, event in self.read_trace() if event == "init" and at <= moment]
        return inits[-1] if inits else None

    def dfu(self, *arguments, exit_codes=(0,)):
        done = subprocess.run([self.dfu_util, *arguments], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode not in exit_codes:
            raise subprocess.CalledProcessError(done.returncode, [self.dfu_util, *arguments])

    # --- processes ------------------------------------------------------------------
    def start_program(self):
        return Program(self.program, self.env)

    @staticmethod
    def cpu_ms(pid):
        """CPU time of the process and of its children that it has waited for."""
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        ticks = sum(int(fields[i]) for i in (11, 12, 13, 14))  # utime stime cutime cstime
        return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")

    def idle_cpu(self, pid, settle_s, seconds):
        time.sleep(settle_s)
        before = self.cpu_ms(pid)
        time.sleep(seconds)
        return (self.cpu_ms(pid) - before) / seconds * 60.0 / 1000.0  # CPU-s per minute

    # --- rows -------------------------------------------------------------------------
    def idle_program(self):
        self.make_unit(self.image, attached=False)
        program = self.start_program()
        try:
            return self.idle_cpu(program.pid, 2.0, self.idle_seconds)
        finally:
            program.stop()

    def idle_shell(self):
        self.make_unit(self.image, attached=False)
        fifo = self.path("never")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        # The same listing at the program's cadence; read -t waits without a process.
        loop = ('exec 9<>"$1"; while :; do "$2" -d 0483 -l >/dev/null 2>&1; '
                'read -t 0.5 -u 9; done')
        shell = subprocess.Popen(["bash", "-c", loop, "idle", fifo, self.dfu_util],
                                 env=self.env)
        try:
            return self.idle_cpu(shell.pid, 2.0, self.idle_seconds)
        finally:
            shell.kill()
            shell.wait()

    def mapped(self, command, extra_env=None):
        """(ms to the first top-level window mapped, its VmHWM in kB, its size, ms to the first
        drawing into it after the map or None)."""
        settle = "300" if self.quick else "1500"
        env = dict(self.env, **(extra_env or {}))
        out = subprocess.run([self.mapwatch, settle, *command], env=env, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        values = dict(line.split(" ", 1) for line in out.splitlines())
        size = tuple(int(v) for v in values["size"].split())
        painted = float(values["painted_ms"])
        return (float(values["mapped_ms"]), float(values["vmhwm_kb"]), size,
                painted if painted >= 0 else None)

    def upgrade_run(self, then=None, timing=None):
        """One program run: a unit arrives, is judged, upgraded on a click and verified.
        Gives (attached to install enabled, verification, click to verified), sleeps off,
        and what then(program) gives, called with the program still running. `timing` is the
        virtual unit's timing profile (fast when None)."""
        self.make_unit(self.old_image, attached=False, timing=timing)
        program = self.start_program()
        try:
            program.wait_for("Starting sm_A", 20000)
            time.sleep(1.0)
            self.clear_trace()
            attached = now_ms()
            self.vunit("attach")
            enabled = program.wait_for("setEnabled true", 20000, after=attached)
            found = self.first_init_after(attached, found_unit=True)
            to_enabled = enabled - found

            program.click_install_button()
            clicked = program.wait_for("Install clicked", 20000, after=enabled)
            matches = program.wait_for("Uploaded FW matches", 120000, after=clicked)
            woke = self.first_init_after(clicked)
            to_verified = matches - woke - RESTART_DELAY_MS - POLL_INTERVAL_MS
            verification = matches - self.last_init_before(matches)
            return to_enabled, verification, to_verified, then(program) if then else None
        finally:
            program.stop()

    def arrivals(self, program, count, spare, program_first):
        """`count` pairs (program, baseline) of attached to install enabled and of the
        verification, from the running program, whose unit is attached: it leaves and a unit
        that needs the upgrade arrives and is judged; it leaves and a unit with the desired
        image arrives and is verified (on arrival, no click needed); and so on.

        The baselines run on `spare`, a unit directory of their own, while the program's
        worker sleeps: right after the program's sample, in its poll interval, when
        program_first(i) holds for pair i, else right before the unit is plugged in, in its
        pause after the unit before it left."""
        enabled_pairs, verify_pairs = [], []
        for index in range(count):
            first = program_first(index)
            self.replace_unit(program, self.old_image)
            reads = None if first else spare.reads_baseline()
            attached = now_ms()
            self.vunit("attach")
            enabled = program.wait_for("setEnabled true", 20000, after=attached)
            to_enabled = enabled - self.first_init_after(attached, found_unit=True)
            if first:
                reads = spare.reads_baseline()
            enabled_pairs.append((to_enabled, reads))

            self.replace_unit(program, self.image)
            verify = None if first else spare.verify_baseline()
            attached = now_ms()
            self.vunit("attach")
            matches = program.wait_for("Uploaded FW matches", 20000, after=attached)
            verification = matches - self.upload_start(program, attached)
            if first:
                # The worker lists the unit once more before its poll interval.
                self.wait_for_run_to_end(after=matches)
                verify = spare.verify_baseline()
            verify_pairs.append((verification, verify))
        return enabled_pairs, verify_pairs

    def upload_start(self, program, after):
        """When the program's upload of the image's range after `after` started to use libusb.
        Its "Start" line is logged right before it, the run before it ended a poll interval
        earlier, and the worker lists the unit right after it: the last run started before
        "Uploaded FW matches" was read can be that listing when the reading lags."""
        logged = program.wait_for("0x08000000:%d" % IMAGE_BYTES, 20000, after=after)
        return self.first_init_after(logged - POLL_INTERVAL_MS / 2)

    def replace_unit(self, program, image):
        """Unplugs the program's unit and makes one with `image`, detached, once the program
        has seen the unit go: a unit plugged in again before that would be taken for the same
        unit and not read again. The worker then pauses before it lists again."""
        # Cleared before the listing that sees the unit gone, so that every dfu-util run
        # still going when the next unit is attached has its start in the trace.
        self.clear_trace()
        detached = now_ms()  # taken before: the program may see the unit go at once
        self.vunit("detach")
        program.wait_for("setEnabled false", 20000, after=detached)
        self.make_unit(image, attached=False)

    def wait_for_run_to_end(self, after):
        """Waits until the first dfu-util run that started after `after` has ended."""
        deadline = now_ms() + 20000
        while now_ms() < deadline:
            started = [pid for at, pid, event in self.read_trace()
                       if event == "init" and at >= after]
            if started and not running(started[0]):
                return
            time.sleep(0.002)
        raise RuntimeError("no dfu-util run started and ended in time")

    def reads_baseline(self):
        """dfu-util -l and the two uploads that judge a unit."""
        self.make_unit(self.old_image)
        for name in ("otp.bin", "info.bin"):  # dfu-util -U does not overwrite a file
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        self.clear_trace()
        start = now_ms()
        self.dfu("-d", "0483", "-l")
        self.dfu("-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U", self.path("otp.bin"))
        self.dfu("-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U", self.path("info.bin"))
        return now_ms() - self.first_init_after(start)

    def verify_baseline(self):
        """dfu-util -U of the image's range and cmp."""
        self.make_unit(self.image)
        self.clear_trace()
        start = now_ms()
        self.upload_and_compare()
        return now_ms() - self.first_init_after(start)

    def upload_and_compare(self):
        uploaded = self.path("uploaded.bin")
        if os.path.exists(uploaded):
            os.remove(uploaded)
        self.dfu("-d", "0483", "-a", "0", "-s", "0x08000000:%d" % IMAGE_BYTES, "-U", uploaded)
        subprocess.run(["cmp", uploaded, self.image], check=True)

    def upgrade_baseline(self, timing=None):
        """dfu-util -D ...:leave, then -U of the range and cmp."""
        self.make_unit(self.old_image, timing=timing)
        self.clear_trace()
        start = now_ms()
        # The unit resets at the leave as ST's bootloader does: dfu-util then exits 74 after
        # the whole image, which the comparison proves.
        self.dfu("-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D", self.image,
                 exit_codes=(0, 74))
        self.upload_and_compare()
        return now_ms() - self.first_init_after(start)


def running(pid):
    """Whether the process runs still (neither gone nor a zombie)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):  # gone before or while it was read
        return False


# Every line of the program's log starts with the moment the program wrote it (Qt's boot time:
# CLOCK_MONOTONIC, in seconds with three decimals), so that the time it is read here, which lags
# whenever this script's other threads hold the interpreter, does not count.
LOG_PATTERN = "%{time boot} %{message}"


class Program:
    """velanto-upgrade in real mode; its standard error read line by line, each line with the
    moment the program wrote it."""

    def __init__(self, path, env):
        self.process = subprocess.Popen([path], env=dict(env, QT_MESSAGE_PATTERN=LOG_PATTERN),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.pid = self.process.pid
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in iter(self.process.stderr.readline, b""):
            line = raw.decode("utf-8", "replace")
            written, _, message = line.lstrip().partition(" ")
            try:
                self.lines.put((float(written) * 1000.0, message))
            except ValueError:  # a continuation line of a message with line breaks
                self.lines.put((now_ms(), line))

    def wait_for(self, fragment, timeout_ms, after=0.0):
        for at, line in self.seen:
            if at >= after and fragment in line:
                return at
        deadline = now_ms() + timeout_ms
        while now_ms() < deadline:
            try:
                at, line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            self.seen.append((at, line))
            if at >= after and fragment in line:
                return at
        raise RuntimeError("the program did not log %r" % fragment)

    def click_install_button(self):
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^%s$" % TITLE], check=True, stdout=subprocess.PIPE,
                                text=True).stdout.split()[0]
        width = int(subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                   check=True, stdout=subprocess.PIPE, text=True)
                    .stdout.split("WIDTH=")[1].split()[0])
        scale = width / 665.0  # the window's design width
        x, y = int((207 + 125) * scale), int((417 + 20) * scale)  # the install button
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                        "click", "1"], check=True)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def summary(pairs):
    ratios = sorted(p / b for p, b in pairs if b > 0)
    return statistics.median(ratios), ratios[0], ratios[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--quick", action="store_true",
                        help="one short repetition: the table is printed, the figures are rough")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=30.0)
    parser.add_argument("--start-up-only", action="store_true",
                        help="only the start-up rows, paired and interleaved, one pair of "
                        "each per repetition (take many)")
    parser.add_argument("--samples", type=int, metavar="K",
                        help="further samples of attached to install enabled and of the "
                        "verification in each repetition (default 4, 1 with --quick)")
    parser.add_argument("--only-typical", action="store_true",
                        help="only the row click to verified at STM32F4 typical timing")
    arguments = parser.parse_args()
    samples = arguments.samples
    if samples is None:
        samples = 1 if arguments.quick else 4
    if samples < 0:
        parser.error("--samples is 0 or more")
    bench = Bench(os.path.abspath(arguments.build), arguments.quick)
    spare = Bench(os.path.abspath(arguments.build), arguments.quick)  # beside the program
    repetitions = 1 if arguments.quick else arguments.repetitions
    bench.idle_seconds = 3.0 if arguments.quick else arguments.idle_seconds

    rows = {name: [] for name in ("idle", "start", "enabled", "verify", "upgrade",
                                  "upgrade_typical", "memory", "start_empty", "start_opengl",
                                  "start_painted",
                                  "memory_raster")}
    units = {name: [] for name in rows}
    try:
        for repetition in range(repetitions):
            # Program first in even repetitions, baseline first in odd ones.
            def pair(program, baseline):
                if repetition % 2 == 0:
                    p = program()
                    return p, baseline()
                b = baseline()
                return program(), b

            if arguments.only_typical:
                rows["upgrade_typical"].append(pair(
                    lambda: bench.upgrade_run(timing=TYPICAL)[2],
                    lambda: bench.upgrade_baseline(timing=TYPICAL)))
                print("repetition %d done" % (repetition + 1), file=sys.stderr)
                continue
            if not arguments.start_up_only:
                rows["idle"].append(pair(bench.idle_program, bench.idle_shell))
            program_map, text_map = pair(
                lambda: bench.mapped([bench.program]),
                lambda: bench.mapped([bench.text_window, "692", "538"], NO_OPENGL))
            size = [str(program_map[2][0]), str(program_map[2][1])]
            if program_map[2] != text_map[2]:
                # The baselines take the size the program's window has on this screen.
                text_map = bench.mapped([bench.text_window] + size, NO_OPENGL)
            rows["start"].append((program_map[0], text_map[0]))
            if program_map[3] is not None and text_map[3] is not None:
                rows["start_painted"].append((program_map[3], text_map[3]))
            # The empty windows, with OpenGL as Qt loads it by default and without it.
            empty_map = bench.mapped([bench.empty_window] + size)
            raster_map = bench.mapped([bench.empty_window] + size, NO_OPENGL)
            rows["memory"].append((program_map[1], empty_map[1]))
            rows["start_empty"].append((program_map[0], raster_map[0]))
            rows["start_opengl"].append((program_map[0], empty_map[0]))
            rows["memory_raster"].append((program_map[1], raster_map[1]))
            if arguments.start_up_only:
                print("repetition %d done: start-up %.1f ms against %.1f ms" % (
                    repetition + 1, program_map[0], text_map[0]), file=sys.stderr)
                continue

            def arrivals(program):
                return bench.arrivals(program, samples, spare,
                                      lambda index: (repetition + index) % 2 == 0)

            run = bench.upgrade_run(arrivals)
            rows["enabled"].append((run[0], bench.reads_baseline()))
            rows["verify"].append((run[1], bench.verify_baseline()))
            rows["upgrade"].append((run[2], bench.upgrade_baseline()))
            rows["enabled"].extend(run[3][0])
            rows["verify"].extend(run[3][1])
            # The same cycle with the unit at an STM32F4's typical speed, as a real unit runs:
            # the transfers take seconds, and the program's own work must vanish in them.
            rows["upgrade_typical"].append(pair(
                lambda: bench.upgrade_run(timing=TYPICAL)[2],
                lambda: bench.upgrade_baseline(timing=TYPICAL)))
            print("repetition %d done" % (repetition + 1), file=sys.stderr)
    finally:
        bench.close()
        spare.close()

    described = [
        ("idle", "idle polling, CPU-s per minute, no unit", "shell loop, read -t", "%.3f s"),
        ("start", "start-up: exec to main window mapped", "one-line Qt window without OpenGL",
         "%.0f ms"),
        ("start_painted", "start-up: exec to the main window's first frame painted",
         "one-line Qt window without OpenGL", "%.0f ms"),
        ("enabled", "unit attached to install enabled", "dfu-util -l + 2 uploads", "%.0f ms"),
        ("verify", "verification of the 402,612-byte image", "dfu-util -U + cmp", "%.0f ms"),
        ("upgrade", "click to verified, unit back at once", "-D :leave + -U + cmp", "%.0f ms"),
        ("upgrade_typical", "click to verified at STM32F4 typical timing",
         "-D :leave + -U + cmp, same timing", "%.0f ms"),
        ("memory", "peak memory (VmHWM)", "empty Qt window", "%.0f kB"),
        ("start_empty", "start-up, for comparison", "empty Qt window without OpenGL",
         "%.0f ms"),
        ("start_opengl", "start-up, for comparison", "empty Qt window with OpenGL", "%.0f ms"),
        ("memory_raster", "peak memory, for comparison", "empty Qt window without OpenGL",
         "%.0f kB"),
    ]
    print("| path | baseline | program (median) | baseline (median) | ratio (median) "
          "| spread of the ratio |")
    print("|---|---|---|---|---|---|")
    for key, path, baseline, unit in described:
        pairs = rows[key]
        if not pairs:
            continue
        median, low, high = summary(pairs)
        print("| %s | %s | %s | %s | %.2fx | %.2fx to %.2fx |" % (
            path, baseline, unit % statistics.median(p for p, _ in pairs),
            unit % statistics.median(b for _, b in pairs), median, low, high))
    if arguments.only_typical:
        print("\n%d repetition(s), the row at STM32F4 typical timing only" % repetitions)
        return
    print("\n%d repetition(s), %d further sample(s) of the arrival rows in each%s" % (
        repetitions, samples, ", quick mode" if arguments.quick else ""))


if __name__ == "__main__":
    main()
