// "--render-offline": renders the project named on the command line for `--seconds` as fast as
// the machine allows, without window or audio device, into an optional 32-bit float stereo WAV
// file, and prints the benchmark report of the run.
#pragma once

// The whole render; returns the process exit status (0 done, 1 when the project cannot be opened
// or the output file cannot be created or written in full). The streams `--out` and `--report` name are
// benchmark's, taken (take_streams) as the command line was read.
int run_offline_render();

// run_offline_render, then ends the process with its status.
[[noreturn]] void render_offline();
