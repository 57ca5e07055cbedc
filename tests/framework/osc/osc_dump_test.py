"""What OscSender puts on the wire, read by liblo's oscdump."""
import socket
import subprocess
import sys
import threading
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
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(l.strip() for l in dump.stdout if l.strip()),
                                  daemon=True)
        reader.start()
        try:
            # oscdump may still be starting, and what reaches its port before it binds is lost: the message goes
            # again until oscdump shows it.
            deadline = time.monotonic() + 60
            while not lines and dump.poll() is None and time.monotonic() < deadline:
                subprocess.run([PROBE, str(port)], check=True, timeout=10)
                sent = time.monotonic()
                while not lines and time.monotonic() - sent < 1:
                    time.sleep(0.02)
        finally:
            dump.terminate()
            err = dump.communicate(timeout=10)[1]
            reader.join(timeout=10)
        self.assertTrue(lines, err)
        # A bundle is printed with its time tag, then the message's address and empty type tags.
        self.assertRegex(lines[0], r"^([0-9a-f]{8}\.[0-9a-f]{8} )?/x/y$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
