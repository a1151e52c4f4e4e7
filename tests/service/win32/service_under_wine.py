#!/usr/bin/env python3
"""Runs the Windows veskComm.exe under Wine against a pseudo-terminal standing in for the
indicator's COM port, and checks what it serves on loopback.

usage: service_under_wine.py WINE_LOADER VESKCOMM_EXE CONSOLE_STARTER_EXE SCENARIO COM_NUMBER

The COM port is the prefix's dosdevices/comN link to the pty's slave side; the test writes
frames to the master side. Each scenario uses its own COM number, HTTP port and station
folder, so scenarios may run side by side in one Wine prefix.

SCENARIO "usage" runs first: it also creates a fresh prefix.
"""

import glob
import json
import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

STX_12340 = b"\x02+01234001F\x03"
STX_5000 = b"\x02+00500001E\x03"
STX_BAD_CHECKSUM = b"\x02+01234001E\x03"
EXIT_PORT_TAKEN = 2
EXIT_USAGE = 64


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wine_prefix():
    return os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")


def free_loopback_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class ComPort:
    """A pty the prefix knows as COMn; replug() swaps in a new device under the same name."""

    def __init__(self, number):
        self.name = "COM%d" % number
        self.link = os.path.join(wine_prefix(), "dosdevices", "com%d" % number)
        self.master = self.slave = -1
        self.plug()

    def plug(self):
        self.master, self.slave = pty.openpty()
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(os.ttyname(self.slave), self.link)

    def unplug(self):
        if os.path.lexists(self.link):
            os.unlink(self.link)
        if self.master >= 0:
            os.close(self.master)
            os.close(self.slave)
            self.master = self.slave = -1

    def write(self, data):
        if self.master >= 0:
            try:
                os.write(self.master, data)
            except OSError:
                pass


class Indicator:
    """Writes the current frame ten times a second, like a streaming indicator."""

    def __init__(self, port):
        self.port = port
        self.frame = b""
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            with self.lock:
                if self.frame:
                    self.port.write(self.frame)
            time.sleep(0.1)

    def send(self, frame):
        with self.lock:
            self.frame = frame

    def replug(self, frame):
        with self.lock:
            self.port.plug()
            self.frame = frame

    def unplug(self):
        with self.lock:
            self.frame = b""
            self.port.unplug()

    def stop(self):
        self.running = False
        self.thread.join()


class Station:
    """A station folder: veskComm.exe at the top, its settings in bin/, its logs in Log/."""

    def __init__(self, exe, com_name, http_port):
        self.folder = tempfile.mkdtemp(prefix="veskcomm-地磅-")
        self.exe = os.path.join(self.folder, "veskComm.exe")
        shutil.copy(exe, self.exe)
        os.mkdir(os.path.join(self.folder, "bin"))
        self.http_port = http_port
        settings = ("[Serial]\r\nPort=%s\r\nBaudRate=9600\r\nProtocol=auto\r\n"
                    "[Http]\r\nPort=%d\r\n" % (com_name, http_port))
        with open(os.path.join(self.folder, "bin", "veskComm.ini"), "wb") as ini:
            ini.write(settings.encode("ascii"))

    def log_bytes(self):
        files = glob.glob(os.path.join(self.folder, "Log", "**", "veskCommService_*.txt"),
                          recursive=True)
        content = b""
        for name in files:
            with open(name, "rb") as log:
                content += log.read()
        return content

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class Service:
    """The service started the way the supervisor starts it: no console, output discarded."""

    def __init__(self, wine, exe, *arguments):
        self.process = subprocess.Popen([wine, exe, *arguments], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def running(self):
        return self.process.poll() is None

    def wait_for_exit(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()


class ConsoleSession:
    """The service started from a console on a terminal, where Ctrl+C is a key press.

    The starter owns the console and outlives the Ctrl+C, as a command prompt does (Wine's
    own cmd ends on it and takes its console, and so the service, along)."""

    def __init__(self, wine, starter, exe):
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            os.chdir(os.path.dirname(exe))
            # Wine's Z: drive is the host's root.
            os.execvp(wine, [wine, starter, "Z:" + exe.replace("/", "\\")])
        self.status = None
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        try:
            while os.read(self.terminal, 4096):
                pass
        except OSError:
            pass

    def press_ctrl_c(self):
        os.write(self.terminal, b"\x03")

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status is not None

    def kill(self):
        if not self.exited():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)


def get_data(port):
    request = urllib.request.Request("http://127.0.0.1:%d/getdata" % port, data=b"",
                                     method="POST")
    with urllib.request.urlopen(request, timeout=2) as response:
        check(response.status == 200, "status %d" % response.status)
        content_type = response.headers.get("Content-Type")
        check(content_type == "application/json; charset=utf-8",
              "Content-Type %r" % content_type)
        return json.loads(response.read().decode("utf-8"))


def get_page(port, path, content_type):
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=2) as response:
        check(response.status == 200, "%s: status %d" % (path, response.status))
        got = response.headers.get("Content-Type")
        check(got == content_type, "%s: Content-Type %r" % (path, got))
        return response.read().decode("utf-8")


def get_status(port):
    return json.loads(get_page(port, "/status", "application/json; charset=utf-8"))


def wait_for_status(port, accept, seconds=30, what="status"):
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = get_status(port)
            if accept(last):
                return last
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    raise Failure("no %s within %d s; last page: %s" % (what, seconds, last))


def http_port_closed(port):
    with socket.socket() as sock:
        sock.settimeout(1)
        return sock.connect_ex(("127.0.0.1", port)) != 0


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise Failure("%s did not happen within %d s" % (what, seconds))


def wait_for_reply(port, accept, seconds=30, what="reply"):
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = get_data(port)
            if accept(last):
                return last
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    raise Failure("no %s within %d s; last reply: %s" % (what, seconds, last))


def serving(value):
    return lambda reply: (reply.get("code") == 0 and reply["comm"]["value"] == value and
                          reply["comm"]["stable"] is True)


def answering(code):
    return lambda reply: reply.get("code") == code


def now_text():
    return time.strftime("%Y-%m-%d %H:%M:%S")


def serves_the_weight_and_ends_on_ctrl_c(wine, starter, station, com, indicator):
    indicator.send(STX_12340)
    before = now_text()
    service = ConsoleSession(wine, starter, station.exe)
    try:
        reading = wait_for_reply(station.http_port, serving(12340), what="reading of 12340")
        stamp = reading["comm"]["time"]
        check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", stamp), "time %r" % stamp)
        check(before <= stamp <= now_text(), "time %r is not the local time" % stamp)

        indicator.send(b"")
        silent = wait_for_reply(station.http_port, answering(2), what="code 2 after silence")
        check(silent.get("message"), "code 2 without a message: %s" % silent)
        check("_COMMON_CODE_" not in silent, "reserved key in %s" % silent)

        service.press_ctrl_c()
        wait_until(service.exited, 20, "the end after Ctrl+C")
        check(service.status == 0, "Ctrl+C ended the service with %r, not 0" % service.status)
        check(http_port_closed(station.http_port), "the HTTP port is still open")
        log = station.log_bytes()
        # The station's log files are in the system's ANSI code page (GBK here).
        for line in ("串口%s已打开" % com.name, "veskComm退出"):
            check(line.encode("gbk") in log, "the log lacks %r as GBK bytes" % line)
    finally:
        service.kill()


def recovers_when_the_port_is_unplugged_and_plugged_in_again(wine, starter, station, com, indicator):
    indicator.send(STX_12340)
    service = Service(wine, station.exe)
    try:
        wait_for_reply(station.http_port, serving(12340), what="reading of 12340")
        indicator.unplug()
        lost = wait_for_reply(station.http_port, answering(1), what="code 1 after unplug")
        check(com.name in lost.get("message", ""), "the message does not name the port: %s" % lost)

        indicator.replug(STX_5000)
        wait_for_reply(station.http_port, serving(5000), what="reading of 5000 after replug")
        check(service.running(), "the service ended")
        check(get_status(station.http_port)["reopened"] == 1, "the reopen is not counted")
    finally:
        service.kill()


def a_second_copy_finds_the_http_port_taken_and_exits_with_2(wine, starter, station, com, indicator):
    indicator.send(STX_12340)
    first = Service(wine, station.exe)
    second = None
    try:
        wait_for_reply(station.http_port, serving(12340), what="reading of 12340")
        second = Service(wine, station.exe)
        status = second.wait_for_exit(30)
        check(status is not None, "the second copy is still running")
        check(status == EXIT_PORT_TAKEN, "the second copy ended with %r, not 2" % status)
        check("已被占用".encode("gbk") in station.log_bytes(), "the log does not say why")
        wait_for_reply(station.http_port, serving(12340), seconds=5, what="first copy's reading")
    finally:
        first.kill()
        if second:
            second.kill()


def shows_status_and_metrics_of_what_the_port_delivers(wine, starter, station, com, indicator):
    indicator.send(STX_12340)
    service = Service(wine, station.exe)
    try:
        wait_for_reply(station.http_port, serving(12340), what="reading of 12340")
        indicator.send(STX_12340 + STX_BAD_CHECKSUM)
        last_frame = " ".join("%02X" % byte for byte in STX_BAD_CHECKSUM)
        page = wait_for_status(
            station.http_port,
            lambda status: status["frames"]["bad"] > 0 and status["lastBytes"].endswith(last_frame),
            what="a bad frame on the status page")
        expected = {"port": com.name, "baudRate": 9600, "code": 0, "reopened": 0,
                    "protocol": {"set": "auto", "detected": "stx"}}
        for key, value in expected.items():
            check(page[key] == value, "status %s is %r, not %r" % (key, page[key], value))
        check(page["frames"]["good"] > 1 and page["bytes"] >= 11 * page["frames"]["good"],
              "frames and bytes: %s" % page)
        check(len(page["lastBytes"]) == 64 * 3 - 1, "lastBytes %r" % page["lastBytes"])

        metrics = get_page(station.http_port, "/metrics",
                           "text/plain; version=0.0.4; charset=utf-8")
        lint = subprocess.run(["promtool", "check", "metrics"], input=metrics.encode("utf-8"),
                              capture_output=True)
        check(lint.returncode == 0, "promtool: %s\n%s" % (lint.stdout.decode(), metrics))
        for line in ("vesk_indicator_code 0", "vesk_weight_kg 12340", "vesk_weight_stable 1",
                     'vesk_service_build_info{version="%s"} 1' % page["version"],
                     'vesk_http_requests_total{path="/status",status="200"}'):
            check("\n" + line in "\n" + metrics, "the metrics lack %r:\n%s" % (line, metrics))
    finally:
        service.kill()


def unknown_arguments_end_with_64(wine, exe):
    status = Service(wine, exe, "--bogus").wait_for_exit(120)
    check(status == EXIT_USAGE, "unknown arguments ended with %r, not 64" % status)


SCENARIOS = {
    "serves": serves_the_weight_and_ends_on_ctrl_c,
    "replug": recovers_when_the_port_is_unplugged_and_plugged_in_again,
    "second-copy": a_second_copy_finds_the_http_port_taken_and_exits_with_2,
    "pages": shows_status_and_metrics_of_what_the_port_delivers,
}


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 64
    wine, scenario = sys.argv[1], sys.argv[4]
    exe, starter = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    number = int(sys.argv[5])
    try:
        if scenario == "usage":
            # Also the first run in a fresh prefix, which creates it.
            unknown_arguments_end_with_64(wine, exe)
        else:
            com = ComPort(number)
            indicator = Indicator(com)
            station = Station(exe, com.name, free_loopback_port())
            try:
                SCENARIOS[scenario](wine, starter, station, com, indicator)
            finally:
                indicator.stop()
                com.unplug()
                station.remove()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed: %s" % scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
