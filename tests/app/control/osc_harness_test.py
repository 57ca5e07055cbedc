"""OSC remote control from the outside: liblo's oscsend and raw datagrams from Python's sockets drive
the harness, which applies the queue every 16 ms over the demo project."""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HARNESS = sys.argv.pop(1)
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
DEMO = os.path.join(SOURCE, "examples", "demo.kelvane")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_message(address, tags="", *args):
    data = osc_string(address) + osc_string("," + tags)
    for tag, value in zip([t for t in tags if t not in "TFNI"], args):
        data += {"i": lambda v: struct.pack(">i", v), "f": lambda v: struct.pack(">f", v),
                 "d": lambda v: struct.pack(">d", v), "s": osc_string}[tag](value)
    return data


def osc_bundle(*elements):
    data = osc_string("#bundle") + struct.pack(">Q", 1)
    for e in elements:
        data += struct.pack(">i", len(e)) + e
    return data


class Harness:
    def __init__(self, port, *extra, host="127.0.0.1"):
        self.port = port
        self.err = tempfile.TemporaryFile(mode="w+")
        env = dict(os.environ, NO_COLOR="1")
        self.proc = subprocess.Popen([HARNESS, str(port), DEMO, host, *extra], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, text=True, env=env)
        self.other = []  # lines that were not the awaited answer
        self.first = self.read_until(lambda l: l in ("listening", "not listening"))

    def read_until(self, done):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError("harness ended: " + self.stderr())
            line = line.rstrip("\n")
            if done(line):
                return line
            self.other.append(line)

    def ask(self, command, answer):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.read_until(answer)

    def sync(self):
        """Returns once everything sent so far is received and the frame step has applied it."""
        self.ask("sync", lambda l: l == "synced")

    def state(self):
        words = self.ask("state", lambda l: l.startswith("playing ")).split()
        return {"playing": int(words[1]), "applied": int(words[3]), "flash": int(words[5])}

    def entities(self):
        self.proc.stdin.write("entities\n")
        self.proc.stdin.flush()
        rows = []
        while True:
            line = self.read_until(lambda l: l.startswith("entity ") or l == "end")
            if line == "end":
                return rows
            w = line.split()
            rows.append({"id": int(w[1]), "type": w[2], "owner": int(w[4]), "mute": int(w[6])})

    def mute_of(self, entity_id):
        return next(e["mute"] for e in self.entities() if e["id"] == entity_id)

    def send(self, data):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(data, ("127.0.0.1", self.port))

    def oscsend(self, *args):
        subprocess.run(["oscsend", "127.0.0.1", str(self.port), *args], check=True, timeout=10)

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            self.proc.wait(timeout=20)
        self.proc.stdout.close()
        self.proc.stdin.close()
        text = self.stderr()
        self.err.close()
        return text


class OscHarness(unittest.TestCase):
    def setUp(self):
        self.h = Harness(free_port())
        self.assertEqual(self.h.first, "listening", self.h.stderr())

    def tearDown(self):
        self.h.close()

    def warnings(self, text):
        return [l for l in self.h.stderr().splitlines() if "OSTREL.WARNING" in l and l.endswith(text)]

    def test_play_follows_every_argument_form(self):
        for args, playing in [(["T"], 1), (["F"], 0), (["f", "0.5"], 1), (["f", "0.49"], 0), (["i", "-1"], 1),
                              (["i", "0"], 0)]:
            self.h.oscsend("/kelvane/play", *args)
            self.h.sync()
            self.assertEqual(self.h.state()["playing"], playing, args)

    def test_mute_reaches_entities_anywhere_in_the_world(self):
        world = self.h.entities()
        handle = next(e for e in world if e["type"] == "handle")  # of the AB transporter inside the room
        inside = next(e for e in world if e["type"] == "generator_sampler")
        self.h.oscsend("/kelvane/entity/0007/mute", "T")
        self.h.oscsend("/kelvane/entity/%d/mute" % handle["id"], "T")
        self.h.oscsend("/kelvane/entity/%d/mute" % inside["id"], "i", "1")
        self.h.sync()
        self.assertEqual(self.h.mute_of(7), 1)
        self.assertEqual(self.h.mute_of(handle["owner"]), 1)
        self.assertEqual(self.h.mute_of(inside["id"]), 1)
        self.h.oscsend("/kelvane/entity/7/mute", "F")
        self.h.sync()
        self.assertEqual(self.h.mute_of(7), 0)

    def test_problems_are_reported_once_per_scene(self):
        comment = next(e["id"] for e in self.h.entities() if e["type"] == "comment_box")
        cases = [
            (["/kelvane/play", "s", "x"], "OSC: bad argument type 's' ( /kelvane/play )"),
            (["/kelvane/play"], "OSC: no argument ( /kelvane/play )"),
            (["/kelvane/entity/1234567890/mute", "T"], "OSC: bad entity id ( /kelvane/entity/1234567890/mute )"),
            (["/kelvane/entity//mute", "T"], "OSC: unknown address ( /kelvane/entity//mute )"),
            (["/kelvane/entity/12/mute/", "T"], "OSC: unknown address ( /kelvane/entity/12/mute/ )"),
            (["/kelvane/entity/%d/mute" % comment, "T"],
             "OSC: entity %d has no MUTE ( /kelvane/entity/%d/mute )" % (comment, comment)),
            (["/kelvane/entity/999999/mute", "T"], "OSC: no entity 999999 ( /kelvane/entity/999999/mute )"),
        ]
        for _ in range(2):
            for args, _text in cases:
                self.h.oscsend(*args)
            self.h.sync()
        for args, text in cases:
            self.assertEqual(len(self.warnings(text)), 1, text)
        self.assertEqual(self.h.ask("open " + DEMO, lambda l: l.endswith("opened")), "opened")
        for args, _text in cases:
            self.h.oscsend(*args)
        self.h.sync()
        for args, text in cases:
            self.assertEqual(len(self.warnings(text)), 2, text)

    def test_garbage_gives_one_error_line_and_the_harness_runs_on(self):
        self.h.send(b"\x01\x02\x03\x04\x05")
        self.h.send(b"x" * 60000)  # cut to 4,098 bytes by the socket layer: one more error line
        self.h.send(osc_message("/kelvane/play", "T"))
        self.h.sync()
        self.assertEqual(self.h.state()["playing"], 1)
        errors = [l for l in self.h.stderr().splitlines() if l.startswith("+++ OSC error: ")]
        self.assertEqual(len(errors), 2, errors)

    def test_bundles_deliver_every_message_in_order(self):
        before = self.h.state()["applied"]
        self.h.send(osc_bundle(osc_message("/kelvane/play", "T"), osc_message("/kelvane/play", "T"),
                               osc_bundle(osc_message("/kelvane/play", "F"))))
        self.h.sync()
        state = self.h.state()
        self.assertEqual(state["applied"] - before, 3)
        self.assertEqual(state["playing"], 0)

    def test_a_flood_while_frames_stall_keeps_at_most_the_queue(self):
        self.h.ask("pause", lambda l: l == "paused")
        time.sleep(0.05)
        before = self.h.state()["applied"]
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
            for i in range(2000):
                s.sendto(osc_message("/kelvane/play", "T" if i % 2 else "F"), ("127.0.0.1", self.h.port))
                if i % 100 == 99:
                    time.sleep(0.005)  # let the receive thread keep up with the socket buffer
        # The whole flood is taken while the frames stall, however late the receive thread runs.
        self.h.ask("received", lambda l: l == "received")
        self.h.ask("resume", lambda l: l == "resumed")
        self.h.sync()
        taken = self.h.state()["applied"] - before
        self.assertGreater(taken, 0)
        self.assertLessEqual(taken, 1024)
        self.assertNotIn("OSC", self.h.stderr())


class OscHarnessTypes(unittest.TestCase):
    def test_unsupported_types_are_left_out_of_the_decoded_message(self):
        h = Harness(free_port(), "--echo")
        try:
            h.send(osc_message("/kelvane/play", "ifsTd", 1, 0.5, "s", 2.5))
            line = h.read_until(lambda l: l.startswith("message "))
            self.assertEqual(line, "message /kelvane/play tags 'ifsTd' values 0 1 2 3")
            h.sync()
            self.assertEqual(h.state()["playing"], 1)
        finally:
            err = h.close()
        self.assertEqual([l for l in err.splitlines() if l.startswith("+++ OSC error")],
                         ["+++ OSC error: unsupported type 'd'"])


class OscHarnessOpen(unittest.TestCase):
    def test_a_port_in_use_runs_without_osc(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("127.0.0.1", 0))
            port = taken.getsockname()[1]
            h = Harness(port)
            self.assertEqual(h.first, "not listening")
            h.sync()
            err = h.close()
        self.assertRegex(err, r"OSC: cannot listen on 127\.0\.0\.1:%d: .+\. running without OSC\." % port)

    def test_a_host_name_refused_without_lookup_fails_at_once(self):
        start = time.monotonic()
        h = Harness(free_port(), host="no such host!")
        self.assertEqual(h.first, "not listening")
        self.assertLess(time.monotonic() - start, 5)
        err = h.close()
        self.assertIn("OSC: cannot listen on no such host!:", err)
        self.assertIn(": address does not resolve. running without OSC.", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
