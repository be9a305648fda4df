"""Measures the setup window from outside, as an X client (Debian's python3-xlib).

  xwindow.py install ROUNDS WINDOW_CMD... -- UNATTENDED_CMD...
      Interleaved rounds: the window's installation from the click on 开始安装 until the closing
      message is mapped, and the unattended installation from exec until it prints the closing
      message (and until it exits). Before each run $BENCH_RESET is run (removes the install
      folder, syncs).
  xwindow.py ping XPING WINDOW_CMD...
      One installation through the window; during it XPING (built from xping.c) sends a
      _NET_WM_PING to the window every 50 ms and prints the longest wait for an answer.
  xwindow.py ping-past-closing XPING STOP_CAPTION WINDOW_CMD...
      The same, but the closing message is answered with Enter as it appears and the pinging goes
      on until a window captioned STOP_CAPTION is mapped: for the steps after the closing message
      (the Wine steps), until the summary of failed steps ("出错").
  xwindow.py startup ROUNDS NAME=DIR:CMD...
      Interleaved rounds of each command, started in DIR: exec until its window is mapped.
  xwindow.py startup-against ROUNDS TARGET NAME=DIR:COMMAND LINE...
      The same for command lines (split as a shell would, without one); each median against the
      first command's, with the target ratio.
Times are printed in milliseconds; the window's working folder is $BENCH_WORKDIR.
"""
import os, select, shlex, signal, statistics, subprocess, sys, time
from Xlib import X, XK, display
from Xlib.ext import xtest

CAPTION = "Norvel文件传输系统安装程序"
CLOSING_CAPTION = "提示"
COMMAND1_CENTRE = ((3960 + 1215 // 2) // 15, (4320 + 375 // 2) // 15)

d = display.Display()
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
NET_WM_NAME = d.intern_atom("_NET_WM_NAME")
UTF8 = d.intern_atom("UTF8_STRING")


def title(window):
    try:
        prop = window.get_full_property(NET_WM_NAME, UTF8)
        if prop is not None:
            return prop.value.decode("utf-8", "replace")
        name = window.get_wm_name()
        return name if isinstance(name, str) else ""
    except Exception:
        return ""


def next_event(deadline):
    while d.pending_events() == 0:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        select.select([d], [], [], left)
    return d.next_event()


def wait_mapped(caption, deadline):
    """Waits until a top-level window with the caption is mapped; gives it and the time."""
    while True:
        event = next_event(deadline)
        if event is None:
            raise SystemExit("timed out waiting for the window " + caption)
        if event.type == X.MapNotify and title(event.window) == caption:
            return event.window, time.monotonic()


def start(cmd, cwd=None):
    return subprocess.Popen(cmd, cwd=cwd or os.environ.get("BENCH_WORKDIR"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def click_start(window):
    pos = root.translate_coords(window, *COMMAND1_CENTRE)
    x, y = pos.x, pos.y
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    return time.monotonic()


def press_enter(window):
    """Gives the window the keyboard focus and presses Enter there: a message box's default
    button."""
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.2)
    keycode = d.keysym_to_keycode(XK.string_to_keysym("Return"))
    xtest.fake_input(d, X.KeyPress, keycode)
    xtest.fake_input(d, X.KeyRelease, keycode)
    d.sync()


def reset():
    subprocess.run(["bash", "-c", os.environ["BENCH_RESET"]], check=True)


def start_installation(cmd, before_click=lambda window: None):
    """Starts the window on an absent install folder and clicks 开始安装 once it has settled."""
    reset()
    proc = start(cmd)
    try:
        window, _ = wait_mapped(CAPTION, time.monotonic() + 30)
        before_click(window)
        time.sleep(0.3)
        return proc, window, click_start(window)
    except BaseException:
        stop(proc)
        raise


def window_installation(cmd):
    proc, _, clicked = start_installation(cmd)
    try:
        _, shown = wait_mapped(CLOSING_CAPTION, time.monotonic() + 600)
        return (shown - clicked) * 1000
    finally:
        stop(proc)


def unattended_installation(cmd):
    """The unattended installation from exec until it prints the closing message (the moment
    the window shows it) and until it exits."""
    reset()
    began = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            cwd=os.environ.get("BENCH_WORKDIR"))
    closing = None
    for line in proc.stdout:
        if closing is None and line.decode("utf-8", "replace").startswith(CLOSING_CAPTION + ":"):
            closing = time.monotonic()
    if proc.wait() not in (0, 3) or closing is None:
        raise SystemExit("the unattended installation failed")
    return (closing - began) * 1000, (time.monotonic() - began) * 1000


def install(rounds, window_cmd, unattended_cmd):
    window_times, closing_times, exit_times = [], [], []
    for _ in range(rounds):
        window_times.append(window_installation(window_cmd))
        closing, exited = unattended_installation(unattended_cmd)
        closing_times.append(closing)
        exit_times.append(exited)
    w = statistics.median(window_times)
    u, e = statistics.median(closing_times), statistics.median(exit_times)
    print("window, click to closing message, ms:     " + " ".join("%.0f" % t for t in window_times))
    print("unattended, exec to closing message, ms:  " + " ".join("%.0f" % t for t in closing_times))
    print("unattended, exec to exit, ms:             " + " ".join("%.0f" % t for t in exit_times))
    print("median window %.0f ms, median unattended %.0f ms (to its exit %.0f ms), "
          "ratio window / unattended = %.2f (target 1.10)" % (w, u, e, w / u))


def ping(xping, window_cmd):
    pinger = []

    def start_pinging(window):
        pinger.append(subprocess.Popen([xping, str(window.id), CLOSING_CAPTION]))

    proc, _, clicked = start_installation(window_cmd, start_pinging)
    try:
        pinger[0].wait(600)
        print("installation %.0f ms from the click" % ((time.monotonic() - clicked) * 1000))
    finally:
        stop(proc)


def ping_past_closing(xping, stop_caption, window_cmd):
    pinger = []

    times = os.path.join(os.environ.get("BENCH_DIR", "/tmp"), "xping-times")

    def start_pinging(window):
        pinger.append((subprocess.Popen([xping, str(window.id), stop_caption],
                                        env=dict(os.environ, XPING_TIMES=times)),
                       time.monotonic()))

    proc, _, clicked = start_installation(window_cmd, start_pinging)
    try:
        box, shown = wait_mapped(CLOSING_CAPTION, time.monotonic() + 600)
        press_enter(box)
        answered = time.monotonic()
        pinger[0][0].wait(600)
        ended = time.monotonic()
        began = pinger[0][1]
        ms = lambda t: (t - began) * 1000
        print("after the first ping: click %.0f ms, closing message %.0f ms, answered %.0f ms, "
              "window %s %.0f ms" % (ms(clicked), ms(shown), ms(answered), stop_caption, ms(ended)))
        # The steps after the closing message, until the last 200 ms: the window that the run
        # shows at its end is made in those.
        with open(times) as lines:
            pings = [tuple(map(float, line.split())) for line in lines]
        during = [wait for sent, wait in pings if ms(answered) + 100 <= sent <= ms(ended) - 200]
        if during:
            print("after the closing message until 200 ms before the window %s: %d pings, "
                  "longest wait %.0f ms" % (stop_caption, len(during), max(during)))
    finally:
        stop(proc)


def startup(rounds, commands):
    times = {name: [] for name, _, _ in commands}
    for _ in range(rounds + 1):  # the first round warms the caches and is not counted
        for name, cwd, cmd in commands:
            began = time.monotonic()
            proc = start(cmd, cwd)
            try:
                _, mapped = wait_mapped(CAPTION, time.monotonic() + 30)
            finally:
                stop(proc)
            times[name].append((mapped - began) * 1000)
    medians = {}
    for name, values in times.items():
        medians[name] = statistics.median(values[1:])
        print("%-12s median %.1f ms  (%s)" % (name, medians[name],
                                                 " ".join("%.0f" % t for t in values[1:])))
    return medians


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "install":
        cut = args.index("--")
        install(int(args[0]), args[1:cut], args[cut + 1:])
    elif mode == "ping":
        ping(args[0], args[1:])
    elif mode == "ping-past-closing":
        ping_past_closing(args[0], args[1], args[2:])
    elif mode == "startup-against":
        commands = []
        for entry in args[2:]:
            name, rest = entry.split("=", 1)
            cwd, line = rest.split(":", 1)
            commands.append((name, cwd, shlex.split(line)))
        m = startup(int(args[0]), commands)
        first = commands[0][0]
        for name, _, _ in commands[1:]:
            print("ratio %s / %s = %.2f (target %s)" % (name, first, m[name] / m[first], args[1]))
    elif mode == "startup":
        commands = []
        for entry in args[1:]:
            name, rest = entry.split("=", 1)
            cwd, cmd = rest.split(":", 1)
            commands.append((name, cwd, [cmd]))
        m = startup(int(args[0]), commands)
        bare, same, window, crowded = [name for name, _, _ in commands]
        print("ratio %s / %s = %.2f (target 1.10); ratio %s / %s = %.2f (history); "
              "ratio %s / %s = %.2f (target 1.20)"
              % (window, same, m[window] / m[same], window, bare, m[window] / m[bare],
                 crowded, window, m[crowded] / m[window]))


main()
