#!/usr/bin/env python3
"""Runs the probe under pseudo-terminals, pipes and colour-related environments and checks every line."""
import os
import pty
import re
import subprocess
import sys
import unittest

PROBE = sys.argv.pop(1)
HEADER = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} OSTREL\.(CONSOLE|WARNING|ERROR  ) : "
ESC = "\x1b"


def run_on_pty(env, args=("levels",), raw=False):
    """Runs the probe with stdout and stderr on one pseudo-terminal; returns what the terminal saw (its bytes
    with `raw`)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execve(PROBE, [PROBE, *args], env)
        finally:
            os._exit(127)
    out = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.waitpid(pid, 0)
    out = out.replace(b"\r\n", b"\n")
    return out if raw else out.decode()


def run_stdout_to_pipe_stderr_to_pty(env):
    """stdout is a pipe, stderr a terminal: the decision follows stdout for every level."""
    master, slave = pty.openpty()
    proc = subprocess.run([PROBE, "levels"], env=env, stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    err = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        err += chunk
    os.close(master)
    return proc.stdout.decode(), err.decode().replace("\r\n", "\n")


def base_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "TERM")}
    env.update(extra)
    return env


class TerminalColours(unittest.TestCase):
    def check_lines(self, text, coloured):
        lines = [l for l in text.split("\n") if l]
        self.assertEqual(len(lines), 4, text)  # three levels and one "once" warning
        colours = {"CONSOLE": "[32m", "WARNING": "[33m", "ERROR  ": "[31m"}
        for line in lines:
            if coloured:
                m = re.match(ESC + r"\[(3[123])m(" + HEADER + ")" + ESC + r"\[0m(.*)$", line)
                self.assertIsNotNone(m, repr(line))
                tag = re.search(r"OSTREL\.(\w+ *) :", m.group(2)).group(1)
                self.assertEqual("[" + m.group(1) + "m", colours[tag])
            else:
                self.assertNotIn(ESC, line)
                self.assertRegex(line, "^" + HEADER)

    def test_colour_on_a_terminal(self):
        for term in ("xterm-256color", "DUMB", "vt100"):
            with self.subTest(term=term):
                self.check_lines(run_on_pty(base_env(TERM=term)), coloured=True)

    def test_no_colour(self):
        cases = {
            "NO_COLOR empty": base_env(TERM="xterm", NO_COLOR=""),
            "NO_COLOR set": base_env(TERM="xterm", NO_COLOR="1"),
            "TERM dumb": base_env(TERM="dumb"),
            "TERM unknown": base_env(TERM="unknown"),
            "TERM unset": base_env(),
        }
        for name, env in cases.items():
            with self.subTest(name=name):
                self.check_lines(run_on_pty(env), coloured=False)

    def test_stdout_redirected_decides_for_stderr_too(self):
        out, err = run_stdout_to_pipe_stderr_to_pty(base_env(TERM="xterm"))
        self.assertNotIn(ESC, out + err)
        self.assertIn("console line 1", out)
        self.assertIn("warning line 2.5", err)
        self.assertIn("error line", err)

    def test_plain_pipes_route_levels(self):
        proc = subprocess.run([PROBE, "levels"], env=base_env(TERM="xterm"), capture_output=True, text=True)
        self.assertRegex(proc.stdout, "^" + HEADER + "console line 1\n$")
        self.assertEqual(len(proc.stderr.splitlines()), 3)
        self.assertRegex(proc.stderr.splitlines()[0], "^" + HEADER + "warning line 2.5$")

    def test_continued_line(self):
        proc = subprocess.run([PROBE, "continue"], env=base_env(), capture_output=True, text=True)
        self.assertRegex(proc.stdout, "^" + HEADER + "ab\n$")


# Text as a shared project may carry it: a title change and the clipboard (OSC 52), a screen clear, the
# 8-bit CSI, a forged line, a backslash before the text of an escape, a right-to-left override, and bytes
# that are not UTF-8.
HOSTILE = (b"\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[2J\xc2\x9b31m\n2025-01-01 00:00:00.000 OSTREL.CONSOLE : "
           b"... SAVED\\x1B\xe2\x80\xaeevil\xff\xc3")
ESCAPE = re.compile(rb"\\\\|\\x([0-9A-F]{2})")


def unescaped(data):
    """The bytes an escaped text stands for: "\\\\" a backslash, "\\xNN" the byte NN."""
    return ESCAPE.sub(lambda m: b"\\" if m.group(1) is None else bytes([int(m.group(1), 16)]), data)


class HostileText(unittest.TestCase):
    """What a log line takes from outside reaches the terminal escaped, whatever it holds; the colour codes
    and the header the line adds itself stay as they are."""

    def check(self, out, coloured):
        lines = out.split(b"\n")
        self.assertEqual(lines[-1], b"")
        lines = lines[:-1]
        self.assertEqual(len(lines), 4, out)  # nothing forged a line
        texts = {}
        for line in lines:
            # A continued line's second part brings its own colour and reset, with nothing between them.
            line = line.replace(b"\x1b[32m\x1b[0m", b"")
            prefix = rb"\x1b\[3[123]m" if coloured else b""
            reset = rb"\x1b\[0m" if coloured else b""
            m = re.fullmatch(prefix + rb"(" + HEADER.encode() + rb")?" + reset + rb"(?P<level>\w+) '(?P<text>.*)'", line, re.S)
            self.assertIsNotNone(m, line)
            texts[m.group("level")] = m.group("text")
            # The message holds no control, no C1 and no direction control of its own.
            message = line[m.start("level"):]
            self.assertIsNone(re.search(rb"[\x00-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xaa-\xae]", message), message)
        self.assertEqual(sorted(texts), [b"console", b"continued", b"error", b"warning"])
        for level, text in texts.items():
            with self.subTest(level=level):
                self.assertEqual(unescaped(text), HOSTILE)
                # One reading: the backslash of the text "\\x1B" is doubled, unlike the escape of ESC.
                self.assertIn(rb"SAVED\\x1B", text)

    def test_on_a_colour_terminal(self):
        self.check(run_on_pty(base_env(TERM="xterm"), ("hostile", HOSTILE), raw=True), coloured=True)

    def test_on_pipes(self):
        proc = subprocess.run([PROBE, "hostile", HOSTILE], env=base_env(TERM="xterm"), capture_output=True)
        self.check(proc.stdout + proc.stderr, coloured=False)


if __name__ == "__main__":
    unittest.main()
