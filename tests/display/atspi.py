"""What a screen reader sees, for the display tests: a private D-Bus session bus
and AT-SPI bus beside the session's Xvfb, the program started with Qt's
accessibility bridge on, and its accessible tree read and driven through the
AT-SPI client library (Debian packages at-spi2-core, python3-gi,
gir1.2-atspi-2.0; the system's python3, which python3-gi serves).

Everything started here is stopped by pid in close()."""

import os
import shutil
import subprocess
import time
import warnings

from xsession import Failure, check, wait_until

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib
except (ImportError, ValueError) as error:
    raise Failure("the AT-SPI client library is missing (Debian packages python3-gi, "
                  "gir1.2-atspi-2.0): %s" % error)

# Some of the library's calls used here are marked deprecated in its typelib.
warnings.filterwarnings("ignore", category=DeprecationWarning)


class AccessibilityBus:
    """A session bus and, on it, the AT-SPI bus launcher; the session's env
    gains the bus address and turns Qt's accessibility bridge on, and so does
    this process, whose AT-SPI client reads the program's tree."""

    def __init__(self, session):
        for tool in ("dbus-daemon", BUS_LAUNCHER):
            if shutil.which(tool) is None:
                raise Failure(tool + " is missing (Debian packages dbus-daemon, at-spi2-core)")
        self.session = session
        self.launcher = None
        read_end, write_end = os.pipe()
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
            pass_fds=(write_end,), env=session.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        address = b""
        deadline = time.monotonic() + 15
        while not address.endswith(b"\n"):
            if time.monotonic() > deadline:
                self.close()
                raise Failure("the session bus did not start")
            chunk = os.read(read_end, 256)
            if not chunk:
                self.close()
                raise Failure("the session bus ended before it was ready")
            address += chunk
        os.close(read_end)
        self.address = address.decode().strip()
        session.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        session.env.pop("QT_ACCESSIBILITY", None)
        self.launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=session.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        connection = Gio.DBusConnection.new_for_address_sync(
            self.address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            wait_until(lambda: self._owned(connection, "org.a11y.Bus"), 15,
                       "the AT-SPI bus launcher")
        finally:
            connection.close_sync(None)
        # This process reads the tree through the same buses.
        os.environ["DISPLAY"] = session.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        Atspi.init()

    @staticmethod
    def _owned(connection, name):
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner",
                                     GLib.Variant("(s)", (name,)), None,
                                     Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def application(self, pid, timeout=20):
        """The accessible application of the process pid, once it shows its
        window."""

        def find():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                try:
                    if app is not None and app.get_process_id() == pid and app.get_child_count():
                        return app
                except GLib.Error:
                    continue
            return None

        return wait_until(find, timeout, "the program on the accessibility bus")

    def close(self):
        for process in (self.launcher, self.bus):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def walk(accessible):
    """accessible and all below it, parents first."""
    yield accessible
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def actions(accessible):
    """The names of accessible's actions."""
    if "Action" not in accessible.get_interfaces():
        return []
    return [accessible.get_action_name(i) for i in range(accessible.get_n_actions())]


def describe(accessible):
    """One line: role, name, description and actions."""
    return "%s %r description=%r actions=%r" % (accessible.get_role_name(), accessible.get_name(),
                                                accessible.get_description(),
                                                actions(accessible))


def tree(app):
    """The application's tree as indented lines of describe()."""

    def lines(accessible, depth):
        yield "  " * depth + describe(accessible)
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                yield from lines(child, depth + 1)

    return "\n".join(lines(app, 0))


# The role name of a button as each AT-SPI release gives it: "push button" in
# Debian 12's at-spi2-core (2.46), "button" in Debian 13's (2.56). A screen
# reader announces either as a button.
BUTTON = ("push button", "button")


def find(app, role, name):
    """The one object under app with this role name ("check box"), or one of
    these role names (BUTTON), and name."""
    roles = (role,) if isinstance(role, str) else tuple(role)
    found = [a for a in walk(app) if a.get_role_name() in roles and a.get_name() == name]
    check(len(found) == 1, "%d objects are a %s named %r in:\n%s" % (len(found), " or ".join(roles),
                                                                   name, tree(app)))
    return found[0]


def has_state(accessible, state):
    return accessible.get_state_set().contains(state)


def text_of(accessible):
    """The whole text of an object with the Text interface."""
    # Through the interface: Debian 13's Atspi.Accessible has a get_text() of
    # its own that gives the interface rather than the text.
    return Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))


def do_action(accessible, *names):
    """Performs the first of accessible's actions whose name is one of names
    (compared without case)."""
    wanted = [n.lower() for n in names]
    found = actions(accessible)
    for i, name in enumerate(found):
        if name.lower() in wanted:
            check(accessible.do_action(i), "the %r action failed" % name)
            return
    raise Failure("%s has none of the actions %r" % (describe(accessible), names))
