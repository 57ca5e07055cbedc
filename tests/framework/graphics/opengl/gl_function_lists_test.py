"""The checked-in entry-point lists are what scripts/gen_gl_functions.py makes of this machine's glcorearb.h."""
import filecmp
import os
import subprocess
import sys
import tempfile

source = os.environ["KELVANE_SOURCE_DIR"]
lists = os.path.join(source, "framework", "graphics", "opengl")
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, os.path.join(source, "scripts", "gen_gl_functions.py"),
                    "/usr/include/GL/glcorearb.h", out], check=True, capture_output=True)
    stale = [name for name in ("gl_function_list.inc", "gl_call_names.inc")
             if not filecmp.cmp(os.path.join(out, name), os.path.join(lists, name), shallow=False)]
if stale:
    print("regenerate with scripts/gen_gl_functions.py:", ", ".join(stale))
    sys.exit(1)
print("ok")
