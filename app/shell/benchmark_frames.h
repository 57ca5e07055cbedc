// The frame road's part in a benchmark run: the video configuration in the first two frames, the
// frame's stamps handed to the recorder, and the end of the run, measured or given up.
#pragma once

#include <cstdint>
#include <string>

struct KelvaneFrameTimes;
class KelvaneBenchmark;

// The OpenGL renderer string, with glGetString looked up through the platform's entry-point lookup;
// empty when the lookup fails or the call gives nothing.
std::string kelvane_gl_renderer();

// How a benchmark frame ended the run.
enum class KelvaneBenchmarkEnd { running, measured, no_frames, audio_timed_out };

// Start of a frame: stamps frame_start; in the first two frames (frame_count 0 and 1) sets phase 1
// and gives the recorder the window, the second window and the renderer.
void benchmark_frame_started(KelvaneBenchmark& run, KelvaneFrameTimes& times, int frame_count);

// End of a frame at now_ns: stamps frame_end, takes the longest hold of the scene lock since the last
// frame, records the frame, sets phase 2 and says whether the run is over: measured (the report is
// due), over without a single measured frame, or given up because the audio never started.
KelvaneBenchmarkEnd benchmark_frame_ended(KelvaneBenchmark& run, KelvaneFrameTimes& times, uint64_t now_ns);

// The program's side of the end: a measured run writes its report and ends with status 0 (1 when the
// report file cannot be written); a run without measured frames writes what it has and, like a run whose
// audio never started, says so and ends with status 1. All go through the normal shutdown.
void finish_benchmark_run(KelvaneBenchmarkEnd end);

// The program's side of a run that ended before it was over (called at shutdown): one that SIGINT, SIGTERM or a
// hangup cut short before its report was written, or that was quit (its window closed), says so and removes the
// report an earlier run left at `--report`, so that no other run's figures pass for this one's. A run that was
// quit then ends with status 1; one that a signal ended, whether or not its report was written, ends as killed
// by the signal.
void end_benchmark_at_shutdown();
