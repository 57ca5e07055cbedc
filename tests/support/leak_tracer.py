"""LeakSanitizer looks for leaks as a sanitized program exits: a tracer of its own stops every thread of the
program while it looks. On a loaded machine that tracer can itself crash ("Tracer caught signal 11: ...",
then "LeakSanitizer has encountered a fatal error."), and the run ends as a failure that found nothing: a failure
of the tool, not of the program. Such a run is made again. Any other end stands: a leak found (the tracer did its
work), a sanitizer's report (it ends the program before the leak check), a test that failed.

As a module, for the tests that run a program themselves:
    tracer_crashed(output)        whether the output (bytes or text) shows the tracer's own crash
    again_while_the_tracer_crashed(attempt, output)
                                  calls attempt() again while output(what it returned) shows that crash
As a command, through which ctest runs the window test programs:
    leak_tracer.py <command> [args...]
runs the command, again while its run ended in the tracer's crash and no googletest case failed in it, and ends
as the last run did. What each run prints is passed on as it comes.
"""
import os
import re
import signal
import subprocess
import sys
import threading

# Printed by the tracer's own signal handler, then by the leak check that it failed.
TRACER_SIGNAL = re.compile(rb"Tracer caught signal \d+: addr=0x[0-9a-f]+ pc=0x[0-9a-f]+ sp=0x[0-9a-f]+")
FATAL = b"LeakSanitizer has encountered a fatal error."
# googletest's word on a case that failed, printed before the program exits.
TEST_FAILED = b"[  FAILED  ]"
ATTEMPTS = 4


def _bytes(output):
    return output.encode("utf-8", "surrogateescape") if isinstance(output, str) else bytes(output)


def tracer_crashed(output):
    """Whether the output shows the leak check's tracer crashing, and so the run's end telling nothing."""
    output = _bytes(output)
    return FATAL in output and TRACER_SIGNAL.search(output) is not None


def again_while_the_tracer_crashed(attempt, output=lambda result: result):
    """What attempt() returns, from the first of at most four calls whose output(result) does not show the tracer's
    crash. attempt() makes one whole run of the program, from its start to its end."""
    for _ in range(ATTEMPTS - 1):
        result = attempt()
        if not tracer_crashed(output(result)):
            return result
        print("LeakSanitizer's tracer crashed as the program exited (no finding): running it again", file=sys.stderr)
    return attempt()


def _copy(source, target, kept):
    for chunk in iter(lambda: source.read1(65536), b""):
        kept += chunk
        if target is not None:
            target.write(chunk)
            target.flush()


def _run_once(command, listing):
    """One run, its output passed on as it comes (a test listing, which is read whole, at the end): the run's exit
    code and all it printed."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # The signals that end a test end the program: this process then ends as the program did.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda n, _: process.send_signal(n))
    out, err = bytearray(), bytearray()
    copies = [threading.Thread(target=_copy, args=(process.stdout, None if listing else sys.stdout.buffer, out)),
              threading.Thread(target=_copy, args=(process.stderr, sys.stderr.buffer, err))]
    for copy in copies:
        copy.start()
    for copy in copies:
        copy.join()
    code = process.wait()
    return code, bytes(out), bytes(err)


def main(command):
    listing = "--gtest_list_tests" in command
    for attempt in range(ATTEMPTS):
        code, out, err = _run_once(command, listing)
        if attempt == ATTEMPTS - 1 or code == 0 or not tracer_crashed(err) or TEST_FAILED in out:
            break
        sys.stderr.write("LeakSanitizer's tracer crashed as the program exited (no finding): running it again\n")
    if listing:
        sys.stdout.buffer.write(out)
        sys.stdout.flush()
    if code < 0:
        # Ended by a signal: so does this process, so that ctest names it.
        if -code not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(-code, signal.SIG_DFL)
        os.kill(os.getpid(), -code)
    return code


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: leak_tracer.py <command> [args...]")
    sys.exit(main(sys.argv[1:]))
