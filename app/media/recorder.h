// Records the master output to a 32-bit float stereo WAV file. The audio thread copies each
// device buffer into a lock-free ring; a writer thread drains the ring into the file every 20 ms.
// A buffer that does not fit into the ring is left out whole and counted. The file's header follows what reached
// the file, so a take cut short by a crash reads as all but its last second or so.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/scene/audio_pass.h"
#include "framework/audio/wav_writer.h"

class KelvaneRecorder {
public:
    // The ring the audio pass feeds; its storage is allocated once, here, and written (so its pages
    // are in memory before the audio thread needs them) when a recording starts.
    KelvaneRecorder();
    // Stops a running recording (no console lines beyond the dropped-frames warning).
    ~KelvaneRecorder();
    KelvaneRecorder(const KelvaneRecorder&) = delete;
    KelvaneRecorder& operator=(const KelvaneRecorder&) = delete;

    // Makes a new file at path and starts recording; when something is at path already (another recording took
    // the name), the first of path's stem + "-2", "-3", ... + its extension that is free. Never writes into a
    // file that is there. False, with a warning that says why, when one runs already or no file can be made.
    bool start(const std::string& path, uint32_t sample_rate);
    // Ends a running recording and completes the file. False when the file is not complete: a
    // write or the final header failed (warned). Nothing happens, and true is returned, when idle.
    bool stop();
    // Audio thread: one device buffer of the final mix; never blocks or allocates.
    void append_block(const float* left, const float* right, uint32_t frames);
    // Body of the writer thread.
    void run_writer();

    bool is_recording() const { return ring.recording.load(); }
    // Set by the writer once nothing more reaches the file (a failed write or the size limit); the
    // main thread then ends the recording. Cleared by start.
    bool writing_ended() const { return writer_ended.load(std::memory_order_acquire); }
    // Frames appended (and dropped) during the current or last recording.
    uint64_t frames_written() const { return ring.frames_written.load(std::memory_order_relaxed); }
    uint64_t frames_dropped() const { return ring.frames_dropped.load(std::memory_order_relaxed); }
    // Frames the file of the last finished recording holds.
    uint64_t frames_in_file() const { return file_frames; }
    uint32_t sample_rate() const { return rate; }
    // The file of the current or last recording.
    const std::string& path() const { return file_path; }
    // The take's file is reached at `path` now (naming an untitled project moved its folder): what is said of
    // the take names it there. Main thread.
    void take_moved_to(const std::string& path);

    KelvaneRecordingRing ring;
    // Most data bytes the file may take in RIFF form; only tests lower it.
    uint64_t data_limit = ostrel::WavWriter::riff_data_limit;

private:
    // Hands everything between the read and the write index to the file.
    void drain();

    std::unique_ptr<float[]> storage;
    std::atomic<bool> writer_running{false};
    std::thread writer;
    ostrel::WavWriter wav;
    // Set by the main thread; the writer reads it under the lock.
    std::string file_path;
    std::mutex file_path_mutex;
    uint32_t rate = 0;
    uint64_t file_frames = 0;
    std::atomic<bool> writer_ended{false};
};

extern KelvaneRecorder recorder;

// Where a new recording goes: "recordings" in the project's folder, or in the resource folder
// while the project has none.
std::string recording_folder();
// The file name in folder a recording starting now would take: the local time stamp + ".wav", or
// stamp + "-2.wav", "-3.wav", ... when taken.
std::string recording_path(const std::string& folder);
// The same for a given stamp.
std::string recording_path_with_stamp(const std::string& folder, const std::string& stamp);
// "HH:MM:SS" of frames at rate (00:00:00 when the rate is 0).
std::string format_recording_length(uint64_t frames, uint32_t rate);
// Stops a running recording and reports the file; does nothing while idle.
void stop_recording();
// Main thread, once a frame: a recording whose writer can write no more ends as a stop would, so
// it is not shown running while nothing reaches the file.
void stop_recording_if_writing_ended();
// The RECORD action: stops a running recording or starts one in recording_folder(); a recording
// that cannot start shows "RECORD FAILED" beside the warning that says why.
void toggle_recording();
