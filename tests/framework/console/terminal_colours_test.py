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


def run_on_pty(env, args=("levels",)):
    """Runs the probe with stdout and stderr on one pseudo-terminal; returns what the terminal saw."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(PROBE, [PROBE, *args], env)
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
    return out.decode().replace("\r\n", "\n")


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


if __name__ == "__main__":
    unittest.main()
