"""In a real memory control group, a file the group read twice sits on the kernel's active list: clean page cache the
kernel gives back before it kills, not memory in use. A render there opens the project and decodes its own sample,
as it does where nothing was read before. Needs root and a memory controller (cgroup v1 or v2); skipped otherwise.

usage: group_cache_test.py <kelvane executable>
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest
import wave

KELVANE = os.path.abspath(sys.argv.pop(1))
MIB = 1 << 20
LIMIT = 768 * MIB
# What the group holds of the file: all but what the program needs, so that counting it as held leaves nothing.
CACHED = LIMIT - 40 * MIB


def own_memory_group():
    """A new group's parent folder and the file that limits it, or why there is none."""
    if os.geteuid() != 0:
        return None, "not root: a memory control group cannot be made"
    with open("/proc/self/cgroup") as f:
        lines = [line.rstrip("\n").split(":", 2) for line in f]
    for _, controllers, path in lines:
        if "memory" in controllers.split(",") and os.path.isfile("/sys/fs/cgroup/memory/cgroup.procs"):
            return ("/sys/fs/cgroup/memory" + path.rstrip("/"), "memory.limit_in_bytes"), ""
    if os.path.isfile("/sys/fs/cgroup/cgroup.controllers"):
        with open("/sys/fs/cgroup/cgroup.subtree_control") as f:
            if "memory" in f.read().split():
                # Processes live in leaves only: a group of its own at the top.
                return ("/sys/fs/cgroup", "memory.max"), ""
    return None, "no memory control group hierarchy that this process can make a group in"


def file_system_type(path):
    return subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True).stdout.strip()


def write_project(folder, seconds):
    """A project whose own sample 'big' (16-bit mono at 44.1 kHz) a sampler plays to a listener."""
    os.makedirs(os.path.join(folder, "samples"))
    with open(os.path.join(folder, "project.json"), "w") as f:
        f.write('{"version": 4, "generators": [{"type": "generator_sampler", "sample_name": "big"}],'
                ' "listeners": [{"type": "listener_stereo"}]}\n')
    with wave.open(os.path.join(folder, "samples", "big.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        second = bytes(range(256)) * (2 * 44100 // 256) + bytes(2 * 44100 % 256)
        for _ in range(seconds):
            w.writeframes(second)


class ReadTwiceInTheGroup(unittest.TestCase):
    def setUp(self):
        found, why = own_memory_group()
        if not found:
            self.skipTest(why)
        parent, limit_file = found
        # On disk, not tmpfs: tmpfs pages are anonymous memory, which the kernel cannot take back without swap.
        self.tmp = tempfile.TemporaryDirectory(dir=os.getcwd())
        self.addCleanup(self.tmp.cleanup)
        kind = file_system_type(self.tmp.name)
        if kind in ("tmpfs", "ramfs"):
            self.skipTest("the test's folder is on %s, whose pages are not page cache" % kind)
        self.group = os.path.join(parent, "kelvane-group-cache-%d" % os.getpid())
        try:
            os.mkdir(self.group)
        except OSError as e:
            self.skipTest("cannot make a memory control group below '%s': %s" % (parent, e))
        self.addCleanup(self.remove_group)
        with open(os.path.join(self.group, limit_file), "w") as f:
            f.write(str(LIMIT))

    def remove_group(self):
        with open(os.path.join(self.group, "cgroup.procs")) as f:
            for pid in f.read().split():
                os.kill(int(pid), 9)
        for _ in range(100):
            try:
                os.rmdir(self.group)
                return
            except OSError:  # the kernel lets a group go a moment after its last process
                time.sleep(0.1)

    def in_group(self, script, *args):
        """Runs a shell script in the group; its status and what it printed."""
        run = subprocess.run(["sh", "-c", 'echo $$ >"$GROUP/cgroup.procs" || exit 125\n' + script, "sh", *args],
                             env=dict(os.environ, GROUP=self.group, NO_COLOR="1"), capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_a_render_opens_what_fits_beside_a_file_read_twice(self):
        project = os.path.join(self.tmp.name, "big.kelvane")
        write_project(project, 240)  # 40 MiB decoded
        cached = os.path.join(self.tmp.name, "cached")
        out = os.path.join(self.tmp.name, "x.wav")
        status, said = self.in_group(
            'head -c "$1" /dev/zero >"$2" && sync "$2" && cat "$2" >/dev/null && cat "$2" >/dev/null || exit 125\n'
            'exec "$3" --resource-path "$4" --render-offline "$5" --seconds 1 --out "$6"',
            str(CACHED), cached, KELVANE, os.path.join(self.tmp.name, "resources"), project, out)
        self.assertNotEqual(status, 125, said)
        with open(os.path.join(self.group, "memory.stat")) as f:
            stat = dict(line.split() for line in f)
        active = int(stat.get("total_active_file", stat.get("active_file", 0)))
        # The scene is as the kernel left it: most of the file on the active list.
        self.assertGreater(active, CACHED // 2, stat)
        self.assertEqual(status, 0, said)
        self.assertIn("OPENED", said)
        self.assertNotIn("DOES NOT FIT", said)
        self.assertNotIn("OPEN FAILED", said)
        self.assertTrue(os.path.getsize(out) > 44100 * 8, said)


if __name__ == "__main__":
    unittest.main()
