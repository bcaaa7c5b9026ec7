"""The window as AT-SPI shows it on a loaded capture: every value box on screen named by its
caption and unit, every channel selector a named radio button, nothing off the window showing,
the scroll bar and the read-out named, and the chart focusable with a description of figures.

Run by run.sh inside a D-Bus session of its own on a virtual display; exit 77 skips."""

import os
import subprocess
import sys
import time

import pyatspi

DEADLINE_SECONDS = 60


def wait_for(what, probe):
    """Polls probe() until it returns something true; fails after the deadline."""
    end = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:  # the tree changes under us while the window loads
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"gave up waiting for {what}")


def bus_running():
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"], capture_output=True, text=True)
    return reply.returncode == 0 and "boolean true" in reply.stdout


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None:
            continue
        for frame in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if frame is not None and frame.name.startswith("QIB-2 Telemetry Decoder"):
                return frame
    return None


def loaded(window):
    """The window once its load has ended: the read-out shows the first of its beacons."""
    for node in descendants(window):
        if node.name == "Beacon shown" and node.queryText().getText(0, -1).startswith("#1 / "):
            return True
    return False


def text_of(node):
    return node.queryText().getText(0, -1)


def check(window):
    problems = []
    nodes = list(descendants(window))
    boxes = [n for n in nodes if n.getRoleName() == "panel" and n.name in ("ADB", "Communication", "EPS", "FCPU / IDPU / PIM")]
    if len(boxes) != 4:
        problems.append(f"expected the four group boxes, found {[b.name for b in boxes]}")

    # Each row of a box: selector, caption, value box, unit, side by side at one height.
    selectors = 0
    for box in boxes:
        children = [c for c in descendants(box) if showing(c)]
        labels = [c for c in children if c.getRoleName() == "label"]
        for node in children:
            role = node.getRoleName()
            if role == "check box":
                problems.append(f"{box.name}: a channel selector reads as a check box: {node.name!r}")
            if role == "radio button":
                selectors += 1
                if not node.name or node.name != node.name.strip():
                    problems.append(f"{box.name}: selector named {node.name!r}")
            if role != "text":
                continue
            value = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            row = [l for l in labels if abs(l.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y - value.y) <= 3]
            left = [l for l in row if l.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x < value.x]
            right = [l for l in row if l.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x > value.x]
            if not text_of(node):
                problems.append(f"{box.name}: value box {node.name!r} is empty on a loaded capture")
            if not left:
                continue  # the date-time box has its caption above it
            caption = max(left, key=lambda l: l.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x).name.rstrip(":")
            unit = min(right, key=lambda l: l.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x).name if right else ""
            expected = f"{caption} ({unit})" if unit else caption
            if node.name != expected:
                problems.append(f"{box.name}: value box named {node.name!r}, its row reads {expected!r}")
        for label in labels:
            if label.name != label.name.strip() or not label.name:
                problems.append(f"{box.name}: label named {label.name!r}")
    if selectors != 55:
        problems.append(f"{selectors} selectors showing, 55 are on screen")

    radio = [n for n in nodes if n.getRoleName() in ("radio button", "check box") and showing(n)]
    if len(radio) != selectors:
        problems.append(f"{len(radio) - selectors} selectors showing outside the four boxes")
    if any(n.getRoleName() == "page tab list" and showing(n) for n in nodes):
        problems.append("the tab pages beside the window are showing")
    checked = [n.name for n in radio if n.getState().contains(pyatspi.STATE_CHECKED)]
    if len(checked) != 1:
        problems.append(f"checked selectors: {checked}")

    by_role = lambda role: [n for n in nodes if n.getRoleName() == role and showing(n)]
    scroll = by_role("scroll bar")
    beacon_bar = [n for n in scroll if n.name.startswith("Beacon ")]
    count = None
    readout = [n for n in nodes if n.name == "Beacon shown"]
    if not readout:
        problems.append("no read-out named")
    else:
        count = text_of(readout[0]).split(" / ")[1]
    if not beacon_bar or beacon_bar[0].name != f"Beacon 1 of {count}":
        problems.append(f"the beacon scroll bar reads {[n.name for n in scroll]}, not 'Beacon 1 of {count}'")
    if not [n for n in by_role("text") if n.name == "Status"]:
        problems.append("no status line named")

    charts = by_role("chart")
    if len(charts) != 1:
        problems.append(f"{len(charts)} charts")
    else:
        chart = charts[0]
        if not chart.getState().contains(pyatspi.STATE_FOCUSABLE):
            problems.append("the chart cannot take the focus")
        description = chart.description
        for figure in (f"{count} beacons", "min ", "max ", "last "):
            if figure not in description:
                problems.append(f"the chart's description lacks {figure!r}: {description!r}")
    return problems


def main():
    launcher, decoder, capture = sys.argv[1:4]
    bus = subprocess.Popen([launcher, "--launch-immediately"])
    window_process = None
    try:
        try:
            wait_for("the accessibility bus", bus_running)
        except AssertionError:
            print("skipped: the accessibility bus did not start")
            return 77
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        window_process = subprocess.Popen([decoder, capture], env=env)
        window = wait_for("the window on the accessibility bus", find_window)
        wait_for("the capture to load", lambda: loaded(window))
        problems = check(window)
        for problem in problems:
            print("FAIL:", problem)
        print(f"{len(problems)} problems")
        return 1 if problems else 0
    finally:
        for process in (window_process, bus):
            if process is not None:
                process.terminate()
                process.wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
