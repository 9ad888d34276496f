"""A whole upgrade with the Orca screen reader, as a blind user meets it.

The program runs in simulator mode on a private X server with a private session bus and
accessibility bus, Orca reads it (speech and braille off, every utterance in its debug log)
and the upgrade is started through the accessibility bus, as a screen reader user's
assistive technology would press the button. What Orca said must hold the notice of several
units, the unit's status once it is read, the written and the verified notices and the
bar's last text, each once.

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

# The helpers this script starts leave no byte-code cache in the source tree.
os.environ["PYTHONDONTWRITEBYTECODE"] = "1"

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS = os.path.join(HERE, "..", "..", "software", "resources", "settings_GUI.json")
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


def settings_text(text_id, *args):
    with open(SETTINGS, encoding="utf-8") as f:
        labels = json.load(f, strict=False)["labels"]  # line feeds stand in its texts
    text = next(entry["text"] for entry in labels if entry["id"] == text_id)
    for number, arg in enumerate(args, start=1):
        text = text.replace("%" + str(number), arg)
    return text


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
        self.speech_log = os.path.join(self.dir, "orca.log")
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

    def start_program(self):
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        log = open(os.path.join(self.dir, "program.log"), "wb")
        self.app = subprocess.Popen([self.program, "-s"], env=env, stdout=log,
                                    stderr=subprocess.STDOUT)
        self.processes.append(self.app)
        window = wait_for(lambda: self.run(["xdotool", "search", "--onlyvisible", "--name",
                                            "^Velanto Firmware Upgrade Tool$"]).stdout.split(),
                          "the program's window")
        # Without a window manager the window is active once it has the input focus.
        self.run(["xdotool", "windowfocus", "--sync", window[0]])

    def start_orca(self):
        self.start([sys.executable, os.path.join(HERE, "private_orca.py"),
                    "-d", "speech", "-d", "braille", "--debug-file", self.speech_log],
                   "orca.out")

    def events(self, pattern):
        """Orca's log lines of the events it received that match pattern."""
        try:
            with open(self.speech_log, encoding="utf-8", errors="replace") as f:
                return [line for line in f if "EVENT MANAGER: " in line and re.search(pattern, line)]
        except FileNotFoundError:
            return []

    def spoken(self):
        try:
            with open(self.speech_log, encoding="utf-8", errors="replace") as f:
                return [line.split("SPEECH OUTPUT: ", 1)[1].strip()
                        for line in f if "SPEECH OUTPUT: " in line]
        except FileNotFoundError:
            return []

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


def said(session, text):
    return any(text in utterance for utterance in session.spoken())


def main():
    program, script, images, speech_out = sys.argv[1:5]
    skip_unless_installed()
    import pyatspi

    several = settings_text("notice_severalUnits")
    written = settings_text("notice_written")
    verified = settings_text("notice_verified", "C2")
    done = "Done. Disconnect USB cable."
    offered = shown(settings_text("status_devRev", "Kal-40", "C1"))

    session = Session(program, script, images)
    try:
        session.start_display()
        session.start_buses()
        os.environ.update({k: session.env[k] for k in
                           ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")})
        session.set_unit("no-unit")
        session.start_program()
        session.start_orca()
        wait_for(lambda: said(session, "Velanto Firmware Upgrade Tool"),
                 "Orca to say the window's name")

        session.set_unit("two-units")
        wait_for(lambda: said(session, several), "Orca to say: " + several)
        notice = wait_for(lambda: find_label(pyatspi, several), "the notice on the bus")

        # One unit left: the program reads it and offers the upgrade; the notice is gone
        # for the screen reader as it is from the window.
        session.set_unit("upgrade")
        button = wait_for(lambda: offered_button(pyatspi), "the install button to be offered")
        if notice.name or notice.getState().contains(pyatspi.STATE_SHOWING):
            raise RuntimeError("the cleared notice still reads %r" % notice.name)
        # Orca keeps what it was told: it must be told that the notice went.
        wait_for(lambda: session.events(r"object:state-changed:showing for \[label \| \] "
                                        r"in \[application \| velanto-upgrade\] \(0,"),
                 "Orca to be told that the notice went")
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))

        wait_for(lambda: said(session, verified) and said(session, done),
                 "Orca to say the verified notice and the bar's last text")
        time.sleep(2)  # whatever Orca still says about the end
        spoken = session.spoken()

        failures = []
        for text in (several, offered, written, verified, done):
            count = sum(text in utterance for utterance in spoken)
            if count != 1:
                failures.append("said %d times, not once: %s" % (count, text))
        if failures:
            print("\n".join(failures) + "\nOrca said:\n" + "\n".join(spoken))
            print("Logs kept in " + session.dir)
            return 1
        print("Orca said:\n" + "\n".join(spoken))
        session.passed = True
        return 0
    except (TimeoutError, RuntimeError, subprocess.SubprocessError) as error:
        print("FAIL: %s\nOrca said:\n%s" % (error, "\n".join(session.spoken())))
        for name in ("program.log", "orca.out"):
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


if __name__ == "__main__":
    sys.exit(main())
