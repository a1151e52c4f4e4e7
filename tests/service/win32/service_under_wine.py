#!/usr/bin/env python3
"""Runs the Windows veskComm.exe under Wine against a pseudo-terminal standing in for the
indicator's COM port, or a loopback TCP server standing in for a serial device server
(scenario "tcp"), and checks what it serves on loopback.

usage: service_under_wine.py WINE_LOADER VESKCOMM_EXE CONSOLE_STARTER_EXE SCENARIO COM_NUMBER

The COM port is the prefix's dosdevices/comN link to the pty's slave side; the test writes
frames to the master side. Each scenario uses its own COM number, HTTP port and station
folder, so scenarios may run side by side in one Wine prefix.

SCENARIO "usage" runs first: it also creates a fresh prefix. Scenario "tcp" ignores COM_NUMBER.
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
import termios
import threading
import time
import urllib.request

STX_12340 = b"\x02+01234001F\x03"
STX_5000 = b"\x02+00500001E\x03"
STX_BAD_CHECKSUM = b"\x02+01234001E\x03"
EXIT_PORT_TAKEN = 2
EXIT_USAGE = 64
# What a line at the wrong speed makes of an indicator's frames.
NOISE = b"\x8f\x11\xfe\x02\x55\xe0"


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

    def speed(self):
        """The speed the reader set the port to; a pty keeps it though it means nothing."""
        try:
            return termios.tcgetattr(self.slave)[4] if self.slave >= 0 else None
        except termios.error:
            return None

    def write(self, data):
        if self.master >= 0:
            try:
                os.write(self.master, data)
            except OSError:
                pass


class Indicator:
    """Writes the current frame ten times a second, like a streaming indicator. Given a speed,
    it is heard as frames only while the port is at that speed and as noise otherwise."""

    def __init__(self, port):
        self.port = port
        self.frame = b""
        self.only_at = None
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            with self.lock:
                if self.frame:
                    heard = self.only_at is None or self.port.speed() == self.only_at
                    self.port.write(self.frame if heard else NOISE)
            time.sleep(0.1)

    def send(self, frame, only_at=None):
        with self.lock:
            self.frame = frame
            self.only_at = only_at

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


class DeviceServer:
    """A serial device server in its raw TCP server mode on 127.0.0.1: it sends the current
    frame ten times a second to the connection it has accepted."""

    def __init__(self):
        self.port = free_loopback_port()
        self.frame = b""
        self.lock = threading.Lock()
        self.listener = self.connection = None
        self.running = True
        self.listen()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def listen(self):
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(4)
        listener.settimeout(0.1)
        with self.lock:
            self.listener = listener

    def _run(self):
        while self.running:
            with self.lock:
                listener, connection, frame = self.listener, self.connection, self.frame
            if connection is None and listener is not None:
                try:
                    connection, _ = listener.accept()
                    with self.lock:
                        self.connection = connection
                except OSError:
                    pass
                continue
            if connection is not None and frame:
                try:
                    connection.sendall(frame)
                except OSError:
                    pass
            time.sleep(0.1)

    def send(self, frame):
        with self.lock:
            self.frame = frame

    def go_away(self):
        """Drops the connection and refuses new ones."""
        with self.lock:
            for sock in (self.connection, self.listener):
                if sock is not None:
                    sock.close()
            self.connection = self.listener = None

    def stop(self):
        self.go_away()
        self.running = False
        self.thread.join()


class Station:
    """A station folder: veskComm.exe at the top, its settings in bin/, its logs in Log/."""

    def __init__(self, exe, port_name, http_port, baud_rate="9600"):
        self.folder = tempfile.mkdtemp(prefix="veskcomm-地磅-")
        self.exe = os.path.join(self.folder, "veskComm.exe")
        shutil.copy(exe, self.exe)
        os.mkdir(os.path.join(self.folder, "bin"))
        self.http_port = http_port
        self.ini = os.path.join(self.folder, "bin", "veskComm.ini")
        self.port_name = port_name
        self.baud_rate = baud_rate
        self.write_settings("Protocol=auto")

    def write_settings(self, protocol_lines):
        settings = ("[Serial]\r\nPort=%s\r\nBaudRate=%s\r\n%s\r\n[Http]\r\nPort=%d\r\n"
                    % (self.port_name, self.baud_rate, protocol_lines, self.http_port))
        with open(self.ini, "wb") as ini:
            ini.write(settings.encode("ascii"))

    def ini_bytes(self):
        with open(self.ini, "rb") as ini:
            return ini.read()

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


def wait_for_page(fetch, accept, seconds, what, last_what):
    """Fetches a JSON page until accept() holds; a page not there yet is asked for again."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = fetch()
            if accept(last):
                return last
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    raise Failure("no %s within %d s; last %s: %s" % (what, seconds, last_what, last))


def wait_for_status(port, accept, seconds=30, what="status"):
    return wait_for_page(lambda: get_status(port), accept, seconds, what, "page")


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
    return wait_for_page(lambda: get_data(port), accept, seconds, what, "reply")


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


def the_probe_finds_the_speed_and_writes_the_ini(wine, starter, station, com, indicator):
    indicator.send(STX_12340, only_at=termios.B4800)
    probe = subprocess.run([wine, station.exe, "--probe", com.name, "--seconds", "1", "--write"],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    # The console's text is in the system's ANSI code page (GBK here).
    output = probe.stdout.decode("gbk", errors="replace").replace("\r\n", "\n")
    check(probe.returncode == 0, "the probe ended with %r:\n%s" % (probe.returncode, output))
    check("结果 result: %s 4800 8N1 stx\n" % com.name in output, "no result line:\n" + output)
    check("[Serial]\nPort=%s\nBaudRate=4800\nDataBits=8\nParity=None\nStopBits=1\n"
          "Protocol=stx\n" % com.name in output, "no [Serial] lines:\n" + output)
    expected = ("[Serial]\r\nPort=%s\r\nBaudRate=4800\r\nProtocol=stx\r\nDataBits=8\r\n"
                "Parity=None\r\nStopBits=1\r\n[Http]\r\nPort=%d\r\n" % (com.name, station.http_port))
    check(station.ini_bytes() == expected.encode("ascii"), "bin\\veskComm.ini is %r" % station.ini_bytes())

    indicator.send(b"")
    silent = subprocess.run([wine, station.exe, "--probe", com.name, "--seconds", "1"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    check(silent.returncode == 1, "a silent port ended the probe with %r" % silent.returncode)

    # Without a port named, the ports come from the system's serial device map.
    device_map = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"
    entry = "\\Device\\VeskProbe%s" % com.name
    subprocess.run([wine, "reg", "add", device_map, "/v", entry, "/d", com.name, "/f"],
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
    try:
        indicator.send(STX_12340, only_at=termios.B2400)
        listed = subprocess.run([wine, station.exe, "--probe", "--seconds", "1"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        output = listed.stdout.decode("gbk", errors="replace").replace("\r\n", "\n")
        check(listed.returncode == 0, "the listing probe ended with %r:\n%s"
              % (listed.returncode, output))
        check("结果 result: %s 2400 8N1 stx\n" % com.name in output, "no result line:\n" + output)
    finally:
        subprocess.run([wine, "reg", "delete", device_map, "/v", entry, "/f"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def auto_baud_rate_finds_the_speed(wine, starter, station, com, indicator):
    indicator.send(STX_12340, only_at=termios.B2400)
    service = Service(wine, station.exe)
    try:
        wait_for_reply(station.http_port, serving(12340), seconds=60, what="reading of 12340")
        line = "串口%s自动识别为2400 8N1 stx" % com.name
        check(line.encode("gbk") in station.log_bytes(), "the log lacks %r as GBK bytes" % line)
    finally:
        service.kill()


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


def reconnects_to_a_device_server_that_went_away(wine, starter, station, server):
    name = "tcp://127.0.0.1:%d" % server.port
    server.send(STX_12340)
    service = Service(wine, station.exe)
    try:
        wait_for_reply(station.http_port, serving(12340), what="reading of 12340 over TCP")
        server.go_away()
        lost = wait_for_reply(station.http_port, answering(1), what="code 1 after the drop")
        check(name in lost.get("message", ""), "the message does not name the server: %s" % lost)
        failed = "端口%d)失败：" % server.port
        refused = wait_for_reply(station.http_port, lambda reply: failed in reply.get("message", ""),
                                 what="code 1 saying the connection was refused")
        reason = refused["message"].split(failed, 1)[1]
        check(reason.strip(), "no system reason in %s" % refused)

        # Refused again and again: one log line for the state, not one per attempt.
        time.sleep(5)
        server.send(STX_5000)
        server.listen()
        wait_for_reply(station.http_port, serving(5000), what="reading of 5000 after reconnecting")
        check(service.running(), "the service ended")
        log = station.log_bytes()
        for line in ("已连接串口服务器" + name, "已重新连接串口服务器" + name):
            check(line.encode("gbk") in log, "the log lacks %r as GBK bytes" % line)
        refusals = log.count(("连接串口服务器%s(主机" % name).encode("gbk"))
        check(refusals == 1, "%d log lines for the refused connection, not 1" % refusals)
    finally:
        service.kill()


def reads_a_pattern_and_says_why_a_broken_one_cannot_be_used(wine, starter, station, com,
                                                             indicator):
    status_letter = (r"\x02(?<sign>[ -])(?<value>[ 0-9.]{7})"
                     r"(?:(?<stable>[GN])|(?<motion>M)|(?<overload>O)|U)\x03")
    station.write_settings("Protocol=pattern\r\nPattern=" + status_letter)
    indicator.send(b"\x02  12340 G\x03")
    service = Service(wine, station.exe)
    try:
        wait_for_reply(station.http_port, serving(12340), what="reading of 12340 by the pattern")
    finally:
        service.kill()

    station.write_settings("Protocol=pattern\r\nPattern=" + status_letter[:-5])
    service = Service(wine, station.exe)
    try:
        broken = wait_for_reply(station.http_port, answering(1), what="code 1 for the pattern")
        message = broken.get("message", "")
        for part in ("Pattern正则表达式无法编译", "missing closing parenthesis"):
            check(part in message, "the message lacks %r: %s" % (part, message))
        line = "Pattern正则表达式无法编译".encode("gbk")
        check(station.log_bytes().count(line) == 1, "the log does not say it once as GBK bytes")
    finally:
        service.kill()


def unknown_arguments_end_with_64(wine, exe):
    status = Service(wine, exe, "--bogus").wait_for_exit(120)
    check(status == EXIT_USAGE, "unknown arguments ended with %r, not 64" % status)


SCENARIOS = {
    "serves": serves_the_weight_and_ends_on_ctrl_c,
    "replug": recovers_when_the_port_is_unplugged_and_plugged_in_again,
    "second-copy": a_second_copy_finds_the_http_port_taken_and_exits_with_2,
    "probe": the_probe_finds_the_speed_and_writes_the_ini,
    "auto-baud": auto_baud_rate_finds_the_speed,
    "pages": shows_status_and_metrics_of_what_the_port_delivers,
    "pattern": reads_a_pattern_and_says_why_a_broken_one_cannot_be_used,
}
BAUD_RATES = {"auto-baud": "auto"}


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
        elif scenario == "tcp":
            server = DeviceServer()
            station = Station(exe, "tcp://127.0.0.1:%d" % server.port, free_loopback_port())
            try:
                reconnects_to_a_device_server_that_went_away(wine, starter, station, server)
            finally:
                server.stop()
                station.remove()
        else:
            com = ComPort(number)
            indicator = Indicator(com)
            station = Station(exe, com.name, free_loopback_port(),
                              BAUD_RATES.get(scenario, "9600"))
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
