"""What OscSender puts on the wire, read by liblo's oscdump."""
import socket
import subprocess
import sys
import time
import unittest

PROBE = sys.argv.pop(1)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class OscDump(unittest.TestCase):
    def test_oscdump_reads_the_message_begun_for_x_y(self):
        port = free_port()
        dump = subprocess.Popen(["oscdump", "-L", str(port)], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(0.5)  # oscdump binds
            for _ in range(3):  # UDP on loopback is not lost, but oscdump may still be starting
                subprocess.run([PROBE, str(port)], check=True, timeout=10)
                time.sleep(0.2)
        finally:
            dump.terminate()
            out, err = dump.communicate(timeout=10)
        lines = [l.strip() for l in out.splitlines() if l.strip()]
        self.assertTrue(lines, err)
        # A bundle is printed with its time tag, then the message's address and empty type tags.
        self.assertRegex(lines[0], r"^([0-9a-f]{8}\.[0-9a-f]{8} )?/x/y$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
