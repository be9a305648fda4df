"""Measures the setup window from outside, as an X client (Debian's python3-xlib).

  xwindow.py install ROUNDS WINDOW_CMD... -- UNATTENDED_CMD...
      Interleaved rounds: the window's installation from the click on 开始安装 until the closing
      message is mapped, and the unattended installation from exec to exit. Before each run
      $BENCH_RESET is run (removes the install folder, syncs).
  xwindow.py ping WINDOW_CMD...
      One installation through the window; during it a _NET_WM_PING goes to the window every
      50 ms, and the longest wait for an answer is printed.
  xwindow.py startup ROUNDS NAME=DIR:CMD...
      Interleaved rounds of each command, started in DIR: exec until its window is mapped.
Times are printed in milliseconds; the window's working folder is $BENCH_WORKDIR.
"""
import os, select, signal, statistics, subprocess, sys, time
from Xlib import X, display, protocol
from Xlib.ext import xtest

CAPTION = "Norvel文件传输系统安装程序"
CLOSING_CAPTION = "提示"
COMMAND1_CENTRE = ((3960 + 1215 // 2) // 15, (4320 + 375 // 2) // 15)

d = display.Display()
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
NET_WM_NAME = d.intern_atom("_NET_WM_NAME")
UTF8 = d.intern_atom("UTF8_STRING")
WM_PROTOCOLS = d.intern_atom("WM_PROTOCOLS")
NET_WM_PING = d.intern_atom("_NET_WM_PING")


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


def reset():
    subprocess.run(["bash", "-c", os.environ["BENCH_RESET"]], check=True)


def start_installation(cmd):
    """Starts the window on an absent install folder and clicks 开始安装 once it has settled."""
    reset()
    proc = start(cmd)
    try:
        window, _ = wait_mapped(CAPTION, time.monotonic() + 30)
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
    reset()
    began = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   cwd=os.environ.get("BENCH_WORKDIR"))
    return (time.monotonic() - began) * 1000


def install(rounds, window_cmd, unattended_cmd):
    window_times, unattended_times = [], []
    for _ in range(rounds):
        window_times.append(window_installation(window_cmd))
        unattended_times.append(unattended_installation(unattended_cmd))
    w, u = statistics.median(window_times), statistics.median(unattended_times)
    print("window     ms: " + " ".join("%.0f" % t for t in window_times))
    print("unattended ms: " + " ".join("%.0f" % t for t in unattended_times))
    print("median window %.0f ms, median unattended %.0f ms, ratio window / unattended = %.2f"
          " (target 1.20)" % (w, u, w / u))


def ping(window_cmd):
    proc, window, began = start_installation(window_cmd)
    try:
        sent, answered = {}, {}
        serial, next_ping = 0, began
        while True:
            now = time.monotonic()
            if now >= next_ping:
                serial += 1
                sent[serial] = now
                event = protocol.event.ClientMessage(
                    window=window, client_type=WM_PROTOCOLS,
                    data=(32, [NET_WM_PING, serial, window.id, 0, 0]))
                window.send_event(event, event_mask=0)
                d.flush()
                next_ping += 0.05
            event = next_event(next_ping)
            if event is None:
                continue
            if event.type == X.ClientMessage and event.window == root:
                fmt, data = event.data
                if data[0] == NET_WM_PING and data[1] in sent:
                    answered[data[1]] = time.monotonic()
            elif event.type == X.MapNotify and title(event.window) == CLOSING_CAPTION:
                ended = time.monotonic()
                break
        waits = [(answered.get(s, ended) - t) * 1000 for s, t in sent.items()]
        print("installation %.0f ms, %d pings, %d answered; wait for an answer: median %.0f ms,"
              " longest %.0f ms (target 100)" % ((ended - began) * 1000, len(sent), len(answered),
                                                statistics.median(waits), max(waits)))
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
        ping(args)
    elif mode == "startup":
        commands = []
        for spec in args[1:]:
            name, rest = spec.split("=", 1)
            cwd, cmd = rest.split(":", 1)
            commands.append((name, cwd, [cmd]))
        m = startup(int(args[0]), commands)
        names = [name for name, _, _ in commands]
        print("ratio %s / %s = %.2f (target 1.50); ratio %s / %s = %.2f (target 1.20)"
              % (names[1], names[0], m[names[1]] / m[names[0]],
                 names[2], names[1], m[names[2]] / m[names[1]]))


main()
