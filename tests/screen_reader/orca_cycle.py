"""What the Orca screen reader says of each situation of the window, in English and German.

The program runs in simulator mode on a private X server with a private session bus and
accessibility bus, Orca reads it (speech and braille off, every utterance in its debug log)
and the install button is pressed through the accessibility bus, as a screen reader user's
assistive technology would press it. One display, one pair of buses and one Orca serve every
situation; the program runs twice per language (an upgrade to its end, then an upgrade that
another unit interrupts and a stop cuts short). Each situation is a row of a table: what the
simulated unit does, then the texts Orca must say from then on, taken from the settings file
of the window's language.

Usage: orca_cycle.py PROGRAM SIMULATOR_SCRIPT SIMULATOR_IMAGES SPEECH_OUT
Exit status: 0 passed, 1 failed, 77 a tool this test needs is not installed.
"""

import importlib.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from xml.etree import ElementTree

# The helpers this script starts leave no byte-code cache in the source tree.
os.environ["PYTHONDONTWRITEBYTECODE"] = "1"

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "software", "resources")
WAIT_S = 120  # generous: many tests share the machine
# How long the start waits for a display of VELANTO_TEST_DISPLAYS to come free while other
# tests hold every one (as the C++ harness does).
DISPLAY_WAIT_S = 240

NEEDED = ["orca", "Xvfb", "xprop", "xdotool", "dbus-daemon", "dbus-send"]
LIBEXEC = ["/usr/libexec/at-spi-bus-launcher", "/usr/libexec/at-spi2-registryd"]


def skip_unless_installed():
    missing = [tool for tool in NEEDED if not shutil.which(tool)]
    missing += [tool for tool in LIBEXEC if not os.access(tool, os.X_OK)]
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("python3-pyatspi")
    if missing:
        print("SKIP: not installed: " + ", ".join(missing))
        sys.exit(SKIP)


def settings_text(text_id, *args, language="en"):
    """A window text in the language's settings file, place markers filled in order."""
    if language == "en":
        with open(os.path.join(RESOURCES, "settings_GUI.json"), encoding="utf-8") as f:
            labels = json.load(f, strict=False)["labels"]  # line feeds stand in its texts
        text = next(entry["text"] for entry in labels if entry["id"] == text_id)
    else:
        name = "settings_GUI.%s.json" % language
        with open(os.path.join(RESOURCES, name), encoding="utf-8") as f:
            text = json.load(f, strict=False)["texts"][text_id]
    for number, arg in enumerate(args, start=1):
        text = text.replace("%" + str(number), arg)
    return text


def code_text(source, language="en"):
    """A text of the program's code (the window's title, the bar's texts) in the language,
    from its translation source."""
    if language == "en":
        return source
    path = os.path.join(RESOURCES, "translations", "velanto_%s.ts" % language)
    for message in ElementTree.parse(path).getroot().iter("message"):
        if message.findtext("source") == source:
            return message.findtext("translation")
    raise RuntimeError("no %s translation of %r" % (language, source))


def shown(text):
    """A settings text as the window shows it: markup out, white space folded."""
    return " ".join(re.sub(r"<[^>]*>", " ", text).split())


class Session:
    """The private display, buses, program and Orca; ends each process it started."""

    def __init__(self, program, script, images):
        self.dir = tempfile.mkdtemp(prefix="orca-cycle-")
        self.processes = []
        self.env = dict(os.environ)
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env.update({
            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"), "XDG_RUNTIME_DIR": runtime,
            "VELANTO_SIM_DIR": os.path.join(self.dir, "unit"), "VELANTO_SIM_IMAGES": images,
            # At dfu-util's own pace: transfers of a few seconds, each percent in its turn.
            "VELANTO_SIM_FAST": "0", "VELANTO_SIM_RETURN_DELAY_MS": "1000",
            "NO_AT_BRIDGE": "0", "LC_ALL": "C.UTF-8",
        })
        for variable in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(variable, None)
        self.program = program
        self.script = script
        self.speech_logs = []
        self.passed = False

    def start(self, argv, log_name, **kwargs):
        log = open(os.path.join(self.dir, log_name), "wb")
        process = subprocess.Popen(argv, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                   **kwargs)
        self.processes.append(process)
        return process

    def run(self, argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=60)

    def start_display(self):
        """A private X server: the first free display Xvfb finds, or with
        VELANTO_TEST_DISPLAYS=FIRST-LAST (as for the other end-to-end tests) a free one of
        that range, so that the test keeps clear of other work on a shared machine. While
        other tests hold every number of the range, it waits for one to come free."""
        range_text = os.environ.get("VELANTO_TEST_DISPLAYS", "").strip()
        if not range_text:
            if not self.start_server([]):
                raise RuntimeError("Xvfb gave no display number")
            return
        form = re.fullmatch(r"(\d{1,5})(?:-(\d{1,5}))?", range_text)
        first = int(form.group(1)) if form else 0
        last = int(form.group(2) or form.group(1)) if form else -1
        if first > last:
            raise RuntimeError("VELANTO_TEST_DISPLAYS must be FIRST-LAST (for example "
                               "200-299) or one number, not " + range_text)
        count = last - first + 1
        deadline = time.monotonic() + DISPLAY_WAIT_S
        told = False
        while True:
            for i in range(count):
                number = first + (os.getpid() + i) % count
                if not os.path.exists("/tmp/.X%d-lock" % number) and \
                        self.start_server([":%d" % number]):
                    return
            if time.monotonic() >= deadline:
                break
            if not told:
                print("every display in VELANTO_TEST_DISPLAYS=%s is taken; waiting up to %d s "
                      "for one to come free" % (range_text, DISPLAY_WAIT_S), flush=True)
                told = True
            # A number comes free when its server ends and removes its lock file.
            time.sleep(0.2)
        raise RuntimeError("no free X display in VELANTO_TEST_DISPLAYS=%s within %d s"
                           % (range_text, DISPLAY_WAIT_S))

    def start_server(self, display):
        """Starts Xvfb on DISPLAY ([] for any free one); False when it gave no number (a
        display that is taken ends the server)."""
        read_end, write_end = os.pipe()
        server = self.start(["Xvfb"] + display +
                            ["-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-dpi", "96", "-nolisten", "tcp", "-noreset"], "xvfb.log",
                            pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            server.wait(timeout=30)
            self.processes.remove(server)
            return False
        self.env["DISPLAY"] = ":" + number
        return True

    def start_buses(self):
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env, capture_output=True, text=True,
                             timeout=60, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.start([LIBEXEC[0]], "bus-launcher.log")
        wait_for(lambda: "true" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"]).stdout,
                 "org.a11y.Bus to be owned")
        address = self.run(["dbus-send", "--session", "--print-reply=literal",
                            "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"]).stdout.strip()
        if not address:
            raise RuntimeError("the accessibility bus has no address")
        self.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", address])
        self.env["AT_SPI_BUS_ADDRESS"] = address
        self.start([LIBEXEC[1]], "registryd.log")

    def set_unit(self, config):
        result = self.run([self.script, "--dfu-util-command", "setup_prepared_config", config])
        if result.returncode != 0:
            raise RuntimeError("simulator: " + result.stderr)

    def start_program(self, language, return_delay_ms):
        """The program in the language, its window focused; a unit it writes stays away for
        return_delay_ms."""
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   VELANTO_SIM_RETURN_DELAY_MS=str(return_delay_ms))
        if language != "en":
            # As a desktop in that language sets it; the tests' own LC_ALL would win over it.
            env.pop("LC_ALL", None)
            env.update(LANGUAGE=language, LANG="%s_%s.UTF-8" % (language, language.upper()))
        log = open(os.path.join(self.dir, "program-%s.log" % language), "ab")
        self.app = subprocess.Popen([self.program, "-s"], env=env, stdout=log,
                                    stderr=subprocess.STDOUT)
        self.processes.append(self.app)
        self.title = code_text("Velanto Firmware Upgrade Tool", language)
        self.focus_window()

    def focus_window(self):
        window = wait_for(lambda: self.run(["xdotool", "search", "--onlyvisible", "--name",
                                            "^%s$" % self.title]).stdout.split(),
                          "the program's window")
        # Without a window manager the window is active once it has the input focus.
        self.run(["xdotool", "windowfocus", "--sync", window[0]])

    def press_keys(self, *keys):
        """Keys typed into the program's window, 100 ms apart (Orca tells a double press)."""
        self.focus_window()
        self.run(["xdotool", "key", "--delay", "100"] + list(keys))

    def stop_program(self):
        self.app.terminate()
        self.app.wait(90)
        self.processes.remove(self.app)

    def start_orca(self):
        """Orca, with a debug log of its own: it reads the program started last from its
        start on, as it would not read a window that came after it without a window
        manager to activate it."""
        self.speech_log = os.path.join(self.dir, "orca-%d.log" % len(self.speech_logs))
        self.speech_logs.append(self.speech_log)
        self.orca = self.start([sys.executable, os.path.join(HERE, "private_orca.py"),
                                "-d", "speech", "-d", "braille", "--debug-file",
                                self.speech_log], "orca.out")

    def stop_orca(self):
        self.orca.terminate()
        try:
            self.orca.wait(30)
        except subprocess.TimeoutExpired:
            self.orca.kill()
            self.orca.wait(10)
        self.processes.remove(self.orca)

    def events(self, pattern):
        """Orca's log lines of the events it received that match pattern."""
        try:
            with open(self.speech_log, encoding="utf-8", errors="replace") as f:
                return [line for line in f if "EVENT MANAGER: " in line and re.search(pattern, line)]
        except FileNotFoundError:
            return []

    def spoken(self):
        """Every utterance so far, of every Orca started, a text over several lines as one."""
        log = ""
        for path in self.speech_logs:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    log += f.read()
            except FileNotFoundError:
                pass
        return [" ".join(text.split()) for text in
                re.findall(r"SPEECH OUTPUT: '(.*?)' ?(?=\{|None)", log, re.S)]

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def wait_for(check, what, timeout_s=WAIT_S):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.2)
    raise TimeoutError("waited %d s for %s" % (timeout_s, what))


def find_install_button(pyatspi):
    """The program's push button on the accessibility bus, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "velanto-upgrade":
            continue
        found = pyatspi.findDescendant(app, lambda x: x and x.getRole() ==
                                       pyatspi.ROLE_PUSH_BUTTON)
        if found:
            return found
    return None


def find_label(pyatspi, name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "velanto-upgrade":
            return pyatspi.findDescendant(app, lambda x: x and x.getRole() ==
                                          pyatspi.ROLE_LABEL and x.name == name)
    return None


def offered_button(pyatspi):
    button = find_install_button(pyatspi)
    return button if button and button.getState().contains(pyatspi.STATE_SENSITIVE) else None


def press(pyatspi, button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def find_button(pyatspi, name):
    """A push button of the program's named name (the stop question's, say), or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "velanto-upgrade":
            found = pyatspi.findDescendant(app, lambda x: x and x.getRole() ==
                                           pyatspi.ROLE_PUSH_BUTTON and x.name == name)
            if found:
                return found
    return None


def folded(text):
    return " ".join(text.split())


def phase_word(progress_text):
    """The bar's phase word: "Erasing" of "Erasing %p%"."""
    return progress_text.split("%p%")[0].strip()


class Situations:
    """The table of situations for one language: each row sets up what the unit does, then
    waits until Orca has said each of its texts since the row began."""

    def __init__(self, session, pyatspi, language):
        self.session = session
        self.pyatspi = pyatspi
        self.language = language
        self.failures = []

    def text(self, text_id, *args):
        return settings_text(text_id, *args, language=self.language)

    def shown(self, text_id, *args):
        return shown(self.text(text_id, *args))

    def revision_status(self, revision):
        return self.shown("status_devRev", "Kal-40", self.text("revision_onUnit", revision))

    def rows(self):
        """(name, action, texts Orca must say, texts said only once within the row)."""
        s = self.session
        button = self.text("8b2")
        steps = [self.text(step_id) for step_id in ("7a", "7b", "7c", "9")]
        no_unit = self.shown("status_noDev")
        offered = self.revision_status("C1")
        phases = [phase_word(self.text(id_)) for id_ in
                  ("progress_erasing", "progress_writing", "progress_verifying")]
        done = code_text("Done. Disconnect USB cable.", self.language)
        replaced = self.text("notice_writtenReplaced")
        # Orca reads the window line by line when its say-all key is pressed twice.
        read_window = lambda: s.press_keys("KP_Add", "KP_Add")
        return [
            ("start without a unit", read_window, [s.title, no_unit] + steps, []),
            ("several units", lambda: s.set_unit("two-units"),
             [self.text("notice_severalUnits"), self.shown("status_severalUnits")],
             [self.text("notice_severalUnits")]),
            ("a unit without product information", lambda: s.set_unit("blank-otp"),
             [self.text("notice_blankOtp"),
              self.shown("status_devRevUnknown", self.text("status_productNone"))], []),
            ("unplugged", self.unplug_with_notice, [no_unit], []),
            ("offered", lambda: s.set_unit("upgrade"), [offered, button], [offered]),
            ("unplugged while offered", lambda: s.set_unit("no-unit"), [no_unit], []),
            ("offered again after a replug", lambda: s.set_unit("upgrade"), [offered, button],
             [offered]),
            ("written and verified", self.press_install,
             phases + [self.text("notice_written"), self.text("notice_verified", "C2"), done],
             [self.text("notice_written"), self.text("notice_verified", "C2"), done]),
            # Started again with the unit away long enough to be replaced.
            ("restarted and offered", lambda: self.restart(600000), [offered, button], []),
            ("written, then replaced by another unit", self.write_then_replace,
             [self.text("notice_written"), replaced, self.revision_status("C1"), button],
             [replaced]),
            ("stopped during a write", self.stop_during_write,
             # The question's focus is on going on, which Orca names.
             phases[:2] + [self.text("stop_askTitle"), self.text("stop_askText"),
                           self.text("stop_askContinue"), self.text("notice_waitingForWrite"),
                           self.text("notice_stoppedAfterWrite")], []),
        ]

    def unplug_with_notice(self):
        """The unit unplugged while a notice is shown: the notice goes for the screen reader
        as it goes from the window, and Orca, which keeps what it was told, is told."""
        notice = wait_for(lambda: find_label(self.pyatspi, self.text("notice_blankOtp")),
                          "the notice on the bus")
        events_before = len(self.session.events(self.notice_gone_event))
        self.session.set_unit("no-unit")
        wait_for(lambda: len(self.session.events(self.notice_gone_event)) > events_before,
                 "Orca to be told that the notice went")
        if notice.name or notice.getState().contains(self.pyatspi.STATE_SHOWING):
            raise RuntimeError("the cleared notice still reads %r" % notice.name)

    notice_gone_event = (r"object:state-changed:showing for \[label \| \] "
                         r"in \[application \| velanto-upgrade\] \(0,")

    def press_install(self):
        press(self.pyatspi, wait_for(lambda: offered_button(self.pyatspi),
                                     "the install button to be offered"))

    def restart(self, return_delay_ms):
        self.session.stop_program()
        self.session.set_unit("upgrade")
        self.session.start_program(self.language, return_delay_ms)

    def write_then_replace(self):
        """The unit written, then another one attached while it is away."""
        mark = len(self.session.spoken())
        self.press_install()
        self.wait_said(self.text("notice_written"), mark)
        self.session.set_unit("another-unit")

    def stop_during_write(self):
        """The other unit written; Escape in the middle of the write, and the question that
        it asks answered with Stop."""
        mark = len(self.session.spoken())
        self.press_install()
        self.wait_said(phase_word(self.text("progress_writing")), mark)
        self.session.press_keys("Escape")
        stop = wait_for(lambda: find_button(self.pyatspi, self.text("stop_askStop")),
                        "the stop question's Stop button")
        self.wait_said(self.text("stop_askTitle"), mark)
        press(self.pyatspi, stop)

    def wait_said(self, text, mark):
        wait_for(lambda: any(folded(text) in u for u in self.session.spoken()[mark:]),
                 "Orca to say: " + text)

    def run(self):
        for name, action, texts, once in self.rows():
            mark = len(self.session.spoken())
            began = time.monotonic()
            action()
            for text in texts:
                self.wait_said(text, mark)
            said = self.session.spoken()[mark:]
            for text in once:
                count = sum(folded(text) in u for u in said)
                if count != 1:
                    self.failures.append("%s, %s: said %d times, not once: %s"
                                         % (self.language, name, count, text))
            print("%s, %s: %.1f s" % (self.language, name, time.monotonic() - began),
                  flush=True)
            # A unit without product information has no product name to put in a sentence.
            for utterance in said:
                if re.search(r"\ban? N/A\b", utterance):
                    self.failures.append("%s, %s: said %r" % (self.language, name, utterance))
        self.session.stop_program()


def main():
    program, script, images, speech_out = sys.argv[1:5]
    skip_unless_installed()
    import pyatspi

    session = Session(program, script, images)
    try:
        session.start_display()
        session.start_buses()
        os.environ.update({k: session.env[k] for k in
                           ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")})
        failures = []
        for language in ("en", "de"):
            session.set_unit("no-unit")
            session.start_program(language, 1000)
            session.start_orca()
            wait_for(lambda: said(session, session.title), "Orca to say the window's name")
            situations = Situations(session, pyatspi, language)
            situations.run()
            session.stop_orca()
            failures += situations.failures
        if failures:
            print("\n".join(failures) + "\nOrca said:\n" + "\n".join(session.spoken()))
            print("Logs kept in " + session.dir)
            return 1
        print("Orca said:\n" + "\n".join(session.spoken()))
        session.passed = True
        return 0
    except (TimeoutError, RuntimeError, subprocess.SubprocessError) as error:
        print("FAIL: %s\nOrca said:\n%s" % (error, "\n".join(session.spoken())))
        for name in ("program-en.log", "program-de.log", "orca.out"):
            path = os.path.join(session.dir, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print("--- %s (end)\n%s" % (name, "".join(f.readlines()[-40:])))
        print("Logs kept in " + session.dir)
        return 1
    finally:
        with open(speech_out, "w", encoding="utf-8") as f:
            f.write("\n".join(session.spoken()) + "\n")
        session.stop()
        if session.passed:
            shutil.rmtree(session.dir, ignore_errors=True)


def said(session, text):
    return any(folded(text) in utterance for utterance in session.spoken())


if __name__ == "__main__":
    sys.exit(main())
