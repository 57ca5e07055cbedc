"""`kelvane --list-midi-ports` on this machine's PortMidi: the port list on standard output, status 0."""
import os
import re
import subprocess
import sys
import unittest

KELVANE = sys.argv.pop(1)
HEADER = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} OSTREL\.CONSOLE : ")


class ListMidiPorts(unittest.TestCase):
    def test_lists_and_exits_zero(self):
        result = subprocess.run([KELVANE, "--list-midi-ports"], capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, NO_COLOR="1"))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [HEADER.sub("", l) for l in result.stdout.splitlines()]
        if any(l.startswith("+++\t") for l in lines):
            self.skipTest("this machine has MIDI ports")
        # Without a sequencer libasound complains on standard error; standard output holds only the list.
        self.assertEqual(lines, ["+++ MIDI input ports", "+++ ", "+++ MIDI output ports"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
