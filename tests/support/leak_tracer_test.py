"""leak_tracer.py, the one place that tells a crash of LeakSanitizer's tracer from a run's own end: a run is made again
after that crash alone, never after a leak found, another fatal error of the leak check, a test that failed or a
crash of the program; the last run's end is the command's, a signal included; a test listing goes out once. The
messages it looks for are the sanitizer runtime's own."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import leak_tracer  # noqa: E402

TRACER = b"Tracer caught signal 11: addr=0x0 pc=0x7f3a2b1c4d5e sp=0x7f3a1a0fed40\n"
FATAL = b"==4242==LeakSanitizer has encountered a fatal error.\n"
LEAK = b"==4242==ERROR: LeakSanitizer: detected memory leaks\n"

# A stand-in for a sanitized program: its n-th run (counted in a file) prints what the case gives for it on its
# standard error and ends as the case says: "ok", "abort" (the leak check's end), "leak" (status 23) or "segv".
PROGRAM = r"""
import os, signal, sys
count, plan = sys.argv[1], sys.argv[2].split(",")
with open(count, "a+") as f:
    f.seek(0)
    n = len(f.read())
    f.write("x")
said, end = plan[min(n, len(plan) - 1)].split(":")
if "--gtest_list_tests" in sys.argv:
    sys.stdout.write("Suite.\n  Case\n")
sys.stdout.write(f"run {n}\n")
sys.stdout.flush()
texts = {"tracer": TRACER + FATAL, "fatal": FATAL, "leak": LEAK, "failed": b"[  FAILED  ] Suite.Case\n", "none": b""}
for word in said.split("+"):
    if word == "failed":
        sys.stdout.write(texts[word].decode())
        sys.stdout.flush()
    else:
        sys.stderr.buffer.write(texts[word])
sys.stderr.flush()
if end == "abort":
    os.abort()
if end == "segv":
    os.kill(os.getpid(), signal.SIGSEGV)
sys.exit({"ok": 0, "leak": 23}[end])
""".replace("TRACER", repr(TRACER)).replace("FATAL", repr(FATAL)).replace("LEAK", repr(LEAK))


class Launcher(unittest.TestCase):
    def launch(self, plan, *args):
        """The launcher's status and output, and how many runs it made, over a program that follows `plan`."""
        with tempfile.TemporaryDirectory() as tmp:
            program = os.path.join(tmp, "program.py")
            with open(program, "w") as f:
                f.write(PROGRAM)
            count = os.path.join(tmp, "count")
            done = subprocess.run([sys.executable, os.path.join(HERE, "leak_tracer.py"), sys.executable, program,
                                   count, ",".join(plan), *args], capture_output=True)
            with open(count) as f:
                return done.returncode, done.stdout, done.stderr, len(f.read())

    def test_runs_again_after_the_tracers_crash_alone(self):
        cases = [
            # (what each run says and how it ends, the runs made, the launcher's status)
            (["tracer:abort", "none:ok"], 2, 0),
            (["tracer:abort", "tracer:abort", "none:leak"], 3, 23),
            (["tracer:abort"], 4, -signal.SIGABRT),
            (["none:ok"], 1, 0),
            (["leak:leak", "none:ok"], 1, 23),
            # The leak check failed for another reason (under ptrace, a thread it could not stop): no crash of its own.
            (["fatal:abort", "none:ok"], 1, -signal.SIGABRT),
            # A test failed in the run whose tracer then crashed: the failure stands.
            (["failed+tracer:abort", "none:ok"], 1, -signal.SIGABRT),
            (["none:segv", "none:ok"], 1, -signal.SIGSEGV),
        ]
        for plan, runs, status in cases:
            with self.subTest(plan=plan):
                code, out, err, made = self.launch(plan)
                self.assertEqual((made, code), (runs, status), err.decode())
                # Every run's output passed on as it came.
                self.assertEqual(out.count(b"run "), runs)
                self.assertEqual(err.count(b"running it again"), runs - 1)

    def test_a_listing_goes_out_once(self):
        code, out, _, made = self.launch(["tracer:abort", "none:ok"], "--gtest_list_tests")
        self.assertEqual((code, made), (0, 2))
        self.assertEqual(out, b"Suite.\n  Case\nrun 1\n")

    def test_again_while_the_tracer_crashed(self):
        outputs = iter([TRACER + FATAL, "no finding\n" + (TRACER + FATAL).decode(), "done", "never"])
        calls = []

        def attempt():
            calls.append(1)
            return next(outputs)

        self.assertEqual(leak_tracer.again_while_the_tracer_crashed(attempt), "done")
        self.assertEqual(len(calls), 3)
        self.assertFalse(leak_tracer.tracer_crashed(LEAK))
        self.assertFalse(leak_tracer.tracer_crashed(FATAL))
        self.assertFalse(leak_tracer.tracer_crashed(TRACER))

    def test_the_messages_are_the_runtimes_own(self):
        found = False
        for library in ("libasan.so", "liblsan.so"):
            path = subprocess.run(["gcc", "-print-file-name=" + library], capture_output=True, text=True).stdout.strip()
            if not os.path.isabs(path) or not os.path.exists(path):
                continue
            with open(os.path.realpath(path), "rb") as f:
                runtime = f.read()
            with self.subTest(library=library):
                self.assertIn(b"Tracer caught signal %d: addr=0x%zx pc=0x%zx sp=0x%zx\n", runtime)
                self.assertIn(b"LeakSanitizer has encountered a fatal error.\n", runtime)
                found = True
        if not found:
            self.skipTest("no sanitizer runtime of gcc's here")


if __name__ == "__main__":
    unittest.main(verbosity=2)
