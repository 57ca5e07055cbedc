// Measures a benchmark run or an offline render: per-block audio timings, per-frame draw
// timings, underruns and audio-thread allocations, turned into a JSON report at the end. The
// audio side is lock- and allocation-free: everything is reserved by prepare().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KelvaneBenchmarkFeed;

// One timing series in milliseconds; `count` is published with release after each sample.
struct KelvaneSeries {
    std::vector<float> samples;
    std::atomic<size_t> count{0};

    // Appends when there is room; later samples are dropped.
    void add(float ms);
    // {"p50": …, "p95": …, "p99": …, "max": …, "mean": …, "count": n}
    std::string to_json() const;
};

struct KelvaneUnderrunEvent {
    double time = 0;  // seconds since start_time
    int phase = 0;
};

// Steady-clock stamps (ns) of one drawn frame.
struct KelvaneFrameTimes {
    uint64_t frame_start = 0;
    uint64_t lock_acquired = 0;
    uint64_t update_done = 0;
    uint64_t scene_done = 0;
    uint64_t blit_done = 0;
    uint64_t osd_done = 0;
    uint64_t second_window_done = 0;
    uint64_t lock_released = 0;
    uint64_t frame_end = 0;
    // Not a stamp: the longest hold of the scene lock by the main thread since the previous frame ended,
    // in ns, this frame's own and the key and mouse handlers' included.
    uint64_t longest_lock_hold = 0;
};

class KelvaneBenchmark {
public:
    // A run whose audio has not started this long after prepare() is given up (the frame road
    // then logs audio_start_timeout_message and ends the program with status 1).
    static constexpr uint64_t audio_start_timeout_ns = 5'000'000'000ull;
    static constexpr const char* audio_start_timeout_message =
        "'benchmark' :: audio did not start within 5 s. exiting.";
    // A run whose window closed before any frame started inside it measured nothing it was run for.
    static constexpr const char* no_frames_message =
        "'benchmark' :: no frame was drawn inside the measured window ( the frames took too long ). exiting.";
    // The report could not be saved: the run has no result, whatever was printed.
    static constexpr const char* report_failed_message = "'benchmark' :: the report was not written. exiting.";
    // Most samples one series holds, whatever `seconds` asks for, so a long run cannot exhaust memory.
    static constexpr size_t max_series_samples = size_t{1} << 20;
    // Samples each frame series keeps in an offline render (which draws none).
    static constexpr size_t offline_frame_samples = 1024;

    // What take_streams() finds at `--report` or `--out`: the path names no descriptor of this process, or
    // names one that was not open as the run started.
    static constexpr int no_stream = -1, closed_stream = -2;

    bool enabled = false;
    bool offline = false;
    std::string project;
    std::string report_path;
    std::string out_path;
    // The descriptors report_path and out_path name (`/dev/stdout`, `/dev/fd/3`, a link to one), taken by
    // take_streams(): what is written there goes into the stream as it stands, never replacing or removing the
    // file behind it.
    int report_stream = no_stream, out_stream = no_stream;
    // Which standard streams carry an output: they are open on what `--out` or `--report` writes into in place (the
    // same file, pipe, FIFO, socket or device, known by device and inode, whatever descriptor or path names it). A
    // terminal is read by a person: it carries the console's lines beside an output, and counts here as carrying
    // none.
    bool output_on_standard_output = false, output_on_standard_error = false;
    // The report goes into standard output or standard error: it is there already, and not echoed.
    bool report_on_standard_stream = false;
    float seconds = 10;
    std::atomic<uint64_t> start_time{0};
    std::atomic<int> phase{0};
    uint32_t last_underrun_count = 0;
    std::vector<KelvaneUnderrunEvent> underrun_events;
    std::atomic<size_t> underrun_event_count{0};
    uint64_t allocation_baseline = 0;
    std::atomic<uint64_t> allocations{0};
    bool allocation_baseline_taken = false;
    uint64_t last_frame_start = 0;
    KelvaneSeries audio_lock_wait, audio_compute;
    KelvaneSeries split_transporters, split_manipulators, split_generators, split_listeners, split_reverb;
    KelvaneSeries frame_interval, frame_draw, frame_lock_wait, frame_lock_held, frame_update, frame_scene, frame_blit,
        frame_osd, frame_second_window;
    int video_width = 0, video_height = 0, density = 0, second_width = 0, second_height = 0;
    bool fullscreen = false;
    std::string gpu;
    uint32_t buffer_size = 0, sample_rate = 0;
    uint64_t prepare_time = 0;  // steady ns of prepare(); 0 = not prepared
    bool report_saved = false;  // this run's report went where it was asked to (report_path, if any)
    bool run_over = false;      // the run came to its end, measured or given up
    // kelvane_allocation_count after the previous audio block (audio thread), so the baseline is
    // taken before the first measured block's own allocations.
    uint64_t allocation_count_seen = 0;

    // Takes the streams report_path and out_path name, as the run starts: before it opens files of its own, one of
    // which could take the number of a descriptor that was closed, and before it prints its first line.
    void take_streams();
    // Once the streams are taken, and closed standard streams too (take_closed_standard_streams): the outputs keep
    // descriptors of their own, and a standard stream that carries one is pointed at the other, or at "/dev/null"
    // where both carry one. Whatever this
    // process writes to standard output or error then stays out of the outputs: the console's lines from any
    // thread, a signal handler's, a library's. Empty when done; else why it could not be.
    std::string keep_console_off_outputs();
    void prepare();
    bool is_measuring(uint64_t t) const;
    bool is_done() const;
    // True when prepare() ran more than audio_start_timeout_ns before now_ns and no audio block
    // arrived yet: the audio never started and the run would otherwise wait forever.
    bool audio_start_timed_out(uint64_t now_ns) const;
    void audio_block(uint64_t block_start, uint64_t lock_wait, uint64_t compute, const uint64_t* stages,
                     uint32_t underrun_counter);
    void frame(const KelvaneFrameTimes& f);
    void set_video_config(int width, int height, int density, int second_width, int second_height, bool fullscreen,
                          const std::string& renderer);
    void set_audio_config(uint32_t buffer_size, uint32_t sample_rate);
    // The report text (built here so tests can read it); write_report prints and saves it.
    std::string report_text() const;
    // Prints the report and writes it to report_path; false when that file could not be written.
    bool write_report();
    // The two halves of write_report: the report where the console's lines go (unless it goes into a standard stream
    // itself), and in report_path (true without one). Into a stream, a pipe or a device it is written in place; a pipe
    // that nobody reads is waited on only until a signal asks the program to end (SIGINT, SIGTERM, a hangup:
    // ostrel::interrupting_signal), which gives up the report without a warning.
    void print_report() const;
    bool save_report();
    // The report print_report printed last, which save_report saves.
    mutable std::string printed_report;
    // The regular file that saving the report replaces (a link at report_path followed); empty without a
    // report_path, and when the report goes into a stream, a device or a pipe there.
    std::string report_file() const;
    // Removes `file` (report_file() of a run that will not write its report), so that no earlier run's figures
    // read as this one's; true when a file went. A file that cannot be removed is a warning.
    static bool remove_earlier_report(const std::string& file);
};

extern KelvaneBenchmark benchmark;

// The audio callback's view of `benchmark` (install it as benchmark_feed in benchmark runs).
KelvaneBenchmarkFeed* kelvane_benchmark_feed();

// Steady-clock nanoseconds, the time base of every stamp the recorder takes.
uint64_t kelvane_now_ns();

// Points standard output and standard error, where either was closed as the program started (`2>&-`), at
// "/dev/null" for the rest of the run: a file or connection opened later (a WAV being written, the X server's) would
// take its number, and the console's lines with it. Called once the outputs' streams are taken (a closed one they
// name stays closed to them), before the console is kept off them.
void take_closed_standard_streams();

// The build configuration this program was made in (CMake's build type; else "Release" or "Debug").
const char* kelvane_build_type();

// The report's machine fields on this system (empty texts when unknown).
std::string kelvane_machine_model();
std::string kelvane_machine_cpu();
std::string kelvane_machine_os();
// The readers behind them, for any file: the first line, trimmed; the first "model name" of a
// cpuinfo file; PRETTY_NAME of an os-release file, unquoted. Empty when missing or unreadable.
std::string kelvane_read_first_line(const std::string& path);
std::string kelvane_cpuinfo_model_name(const std::string& path);
std::string kelvane_os_release_pretty_name(const std::string& path);
// The text as a quoted JSON string; a byte that is not UTF-8 as "\\udcNN", as Python reads a path.
std::string json_escape(const std::string& s);
