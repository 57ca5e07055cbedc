#include "app/shell/benchmark.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>

#include "app/scene/audio_pass.h"
#include "app/shell/allocation_counting.h"
#include "app/shell/command_line.h"
#include "framework/console/console.h"
#include "framework/console/text_escape.h"
#include "framework/json/json_files.h"
#include "framework/platform/named_descriptor.h"
#include "framework/runtime/frame_loop.h"

KelvaneBenchmark benchmark;

namespace {

constexpr size_t underrun_capacity = 4096;

// d(a, b) of the frame series: milliseconds from a to b, 0 when the clock went backwards.
float elapsed_ms(uint64_t a, uint64_t b) { return b >= a ? static_cast<float>(b - a) * 1e-6f : 0.0f; }

float ns_to_ms(uint64_t ns) { return static_cast<float>(ns) * 1e-6f; }

// A stream that prints numbers the same way on every locale.
std::ostringstream classic_stream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// A number with `decimals` fixed decimals (negative: the stream's default form); a value that is
// not finite becomes null, so the report stays valid JSON.
std::string json_number(double value, int decimals = -1) {
    if (!std::isfinite(value)) return "null";
    std::ostringstream out = classic_stream();
    if (decimals >= 0) out << std::fixed << std::setprecision(decimals);
    out << value;
    return out.str();
}

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// An os-release value: quotes removed, backslash escapes of a double-quoted value resolved.
std::string unquote_os_release(const std::string& value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
        return value;
    }
    const std::string inner = value.substr(1, value.size() - 2);
    if (value.front() == '\'') return inner;
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        out += inner[i];
    }
    return out;
}

const char* phase_name(int phase) {
    switch (phase) {
        case 1:
            return "first_frame";
        case 2:
            return "steady";
        default:
            return "startup";
    }
}

// The audio callback asks enabled() first in every callback and hands over the block last, so
// these two are where its thread switches allocation counting on and off.
class BenchmarkFeed final : public KelvaneBenchmarkFeed {
public:
    bool enabled() const override {
        kelvane_count_allocations = benchmark.enabled;
        return benchmark.enabled;
    }
    void audio_block(unsigned long long start_ns, unsigned long long lock_wait_ns, unsigned long long work_ns,
                     const unsigned long long* timings, unsigned underruns) override {
        kelvane_count_allocations = false;
        uint64_t stages[5];
        for (int i = 0; i < 5; ++i) stages[i] = timings[i];
        benchmark.audio_block(start_ns, lock_wait_ns, work_ns, stages, underruns);
    }
};

BenchmarkFeed feed;

// How long one wait on a pipe lasts before the program looks again whether a signal asks it to end: the window's
// handlers only note the signal, and a call they interrupt starts again.
constexpr int wait_slice_ms = 20;

// Writes the text into `fd` where it stands, in pieces a pipe takes without waiting in the kernel, each once
// poll says there is room; 0, ECANCELED once a signal asks the program to end, or the errno of the failure.
int write_into(int fd, std::string_view text) {
    if (fd < 0) return EBADF;
    while (!text.empty()) {
        if (ostrel::interrupting_signal() != 0) return ECANCELED;
        pollfd room{fd, POLLOUT, 0};
        const int ready = ::poll(&room, 1, wait_slice_ms);
        if (ready < 0 && errno != EINTR) return errno;
        if (ready <= 0) continue;
        const ssize_t n = ::write(fd, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Writes the text into what is at `path` (a pipe, a device) in place. A pipe that nobody has opened for reading is
// tried again every slice rather than waited on in the open, which no signal would end.
int write_in_place(const std::string& path, std::string_view text) {
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        struct stat status {};
        if (errno != ENXIO && errno != EINTR) return errno;
        if (errno == ENXIO && (::stat(path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode))) return ENXIO;
        if (ostrel::interrupting_signal() != 0) return ECANCELED;
        ::poll(nullptr, 0, wait_slice_ms);
    }
    int result = write_into(fd, text);
    if (::close(fd) != 0 && result == 0 && errno != EINTR) result = errno;
    return result;
}

// The descriptor `path` names; closed_stream for one that is not open now, no_stream when it names none.
int stream_named(const std::string& path) {
    const int fd = path.empty() ? -1 : ostrel::backend::named_descriptor(path);
    if (fd < 0) return KelvaneBenchmark::no_stream;
    return ::fcntl(fd, F_GETFD) != -1 ? fd : KelvaneBenchmark::closed_stream;
}

// A file as what it is.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

// What an output is written into where it stands: the file behind its stream, or the pipe or device at its path. A
// regular file named by its path is replaced whole, never written into: nothing there.
std::optional<FileId> written_in_place(int stream, const std::string& path) {
    struct stat status {};
    if (stream >= 0) {
        if (::fstat(stream, &status) != 0) return std::nullopt;
    } else if (stream != KelvaneBenchmark::no_stream || path.empty() || ::stat(path.c_str(), &status) != 0 ||
               S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileId{status.st_dev, status.st_ino};
}

// Whether `fd` is open on the file: `/dev/fd/3` after `3>&1`, and standard error after `2>&1`, are standard output.
bool is_open_on(int fd, const std::optional<FileId>& file) {
    struct stat status {};
    return file && ::fstat(fd, &status) == 0 && status.st_dev == file->device && status.st_ino == file->inode;
}

// dup2, again where the system asks for it.
int point_descriptor(int from, int to) {
    int result = 0;
    while ((result = ::dup2(from, to)) < 0 && (errno == EINTR || errno == EBUSY)) {
    }
    return result;
}

}  // namespace

KelvaneBenchmarkFeed* kelvane_benchmark_feed() { return &feed; }

uint64_t kelvane_now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The configuration the build system names; without one, whether assertions are compiled out.
const char* kelvane_build_type() {
#if defined(KELVANE_BUILD_TYPE)
    if (KELVANE_BUILD_TYPE[0] != '\0') return KELVANE_BUILD_TYPE;
#endif
#if defined(NDEBUG)
    return "Release";
#else
    return "Debug";
#endif
}

// Stores one sample while there is room; the count publishes it to the report's reader.
void KelvaneSeries::add(float ms) {
    const size_t n = count.load(std::memory_order_relaxed);
    if (n >= samples.size()) return;
    samples[n] = ms;
    count.store(n + 1, std::memory_order_release);
}

// Percentiles, maximum, mean and count of the samples written so far, as one-line JSON.
std::string KelvaneSeries::to_json() const {
    const size_t n = count.load(std::memory_order_acquire);
    // Each percentile is the element a full sort would put at its place; only those places are
    // ordered (a long render's series would otherwise take a noticeable share of its run).
    std::vector<float> sorted(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    double p[3] = {0, 0, 0}, max = 0, mean = 0;
    if (n > 0) {
        double sum = 0;
        for (float v : sorted) sum += v;
        mean = sum / static_cast<double>(n);
        const double q[3] = {0.5, 0.95, 0.99};
        auto from = sorted.begin();
        for (int i = 0; i < 3; ++i) {
            const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(n - 1, static_cast<size_t>(static_cast<double>(n) * q[i])));
            std::nth_element(from, at, sorted.end());
            p[i] = *at;
            from = at;
        }
        max = *std::max_element(from, sorted.end());
    }
    std::ostringstream out = classic_stream();
    out << "{\"p50\": " << json_number(p[0], 4) << ", \"p95\": " << json_number(p[1], 4)
        << ", \"p99\": " << json_number(p[2], 4) << ", \"max\": " << json_number(max, 4)
        << ", \"mean\": " << json_number(mean, 4) << ", \"count\": " << n << "}";
    return out.str();
}

void KelvaneBenchmark::take_streams() {
    report_stream = stream_named(report_path);
    out_stream = stream_named(out_path);
    const std::optional<FileId> report = written_in_place(report_stream, report_path);
    const std::optional<FileId> out = written_in_place(out_stream, out_path);
    const auto carries_output = [&](int fd) {
        return (is_open_on(fd, report) || is_open_on(fd, out)) && ::isatty(fd) == 0;
    };
    output_on_standard_output = carries_output(STDOUT_FILENO);
    output_on_standard_error = carries_output(STDERR_FILENO);
    report_on_standard_stream = is_open_on(STDOUT_FILENO, report) || is_open_on(STDERR_FILENO, report);
}

std::string KelvaneBenchmark::keep_console_off_outputs() {
    if (!output_on_standard_output && !output_on_standard_error) return {};
    for (int* stream : {&report_stream, &out_stream}) {
        if (*stream != STDOUT_FILENO && *stream != STDERR_FILENO) continue;
        // Above the standard ones, and not handed to programs this one starts.
        const int own = ::fcntl(*stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (own < 0) return std::string("cannot hold the output's stream: ") + std::strerror(errno);
        *stream = own;
    }
    // A standard stream closed as the run started is "/dev/null" by now (take_closed_standard_streams).
    const int console = !output_on_standard_output ? STDOUT_FILENO : !output_on_standard_error ? STDERR_FILENO : -1;
    const int target = console >= 0 ? console : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target < 0) return std::string("cannot open '/dev/null' for the console: ") + std::strerror(errno);
    std::string problem;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fd != console && point_descriptor(target, fd) < 0 && problem.empty()) {
            problem = std::string("cannot move the console off the output: ") + std::strerror(errno);
        }
    }
    if (target != console) ::close(target);
    return problem;
}

void take_closed_standard_streams() {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Without O_CLOEXEC: a standard stream is handed on to the programs this one starts, as the others are.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0) continue;
        if (null != fd) {
            point_descriptor(null, fd);
            ::close(null);
        }
    }
}

// Reserves every series and the underrun list, so the audio side never allocates.
void KelvaneBenchmark::prepare() {
    const float wanted = (seconds + 2.0f) * 1500.0f;
    size_t n = 0;
    if (std::isfinite(wanted) && wanted > 0) {
        n = wanted >= static_cast<float>(max_series_samples) ? max_series_samples : static_cast<size_t>(wanted);
    }
    KelvaneSeries* all[] = {&audio_lock_wait,  &audio_compute,   &split_transporters, &split_manipulators,
                            &split_generators, &split_listeners, &split_reverb,       &frame_interval,
                            &frame_draw,       &frame_lock_wait, &frame_lock_held,    &frame_update,
                            &frame_scene,      &frame_blit,      &frame_osd,          &frame_second_window};
    // An offline render draws no frames and knows how many blocks it renders: writing never-used
    // memory costs a measurable part of a short render's time, so it reserves only what it needs.
    size_t audio_n = n, frame_n = n;
    if (offline) {
        frame_n = std::min(n, offline_frame_samples);
        if (buffer_size > 0 && sample_rate > 0 && std::isfinite(seconds) && seconds > 0) {
            const double blocks = std::ceil(static_cast<double>(seconds) * sample_rate / buffer_size) + 2;
            if (blocks < static_cast<double>(n)) audio_n = static_cast<size_t>(blocks);
        }
    }
    constexpr size_t audio_series = 7;  // the first seven above
    for (size_t i = 0; i < std::size(all); ++i) all[i]->samples.assign(i < audio_series ? audio_n : frame_n, 0.0f);
    underrun_events.assign(underrun_capacity, KelvaneUnderrunEvent{});
    allocation_count_seen = kelvane_allocation_count.load(std::memory_order_relaxed);
    prepare_time = kelvane_now_ns();
}

// Whether a record stamped at t falls into the measured window.
bool KelvaneBenchmark::is_measuring(uint64_t t) const {
    if (offline) return true;
    const uint64_t start = start_time.load(std::memory_order_acquire);
    if (start == 0) return false;
    const double e = t >= start ? static_cast<double>(t - start) * 1e-9 : -static_cast<double>(start - t) * 1e-9;
    return e >= 0.5 && e < static_cast<double>(seconds) + 0.5;
}

// Whether the measured window plus a short tail has passed.
bool KelvaneBenchmark::is_done() const {
    const uint64_t start = start_time.load(std::memory_order_acquire);
    if (start == 0) return false;
    const uint64_t now = kelvane_now_ns();
    const double e = now > start ? static_cast<double>(now - start) * 1e-9 : 0.0;
    return e > (static_cast<double>(seconds) + 0.5) + 0.2;
}

bool KelvaneBenchmark::audio_start_timed_out(uint64_t now_ns) const {
    if (prepare_time == 0 || start_time.load(std::memory_order_acquire) != 0) return false;
    return now_ns > prepare_time && now_ns - prepare_time > audio_start_timeout_ns;
}

// One audio block: starts the clock, notes underruns and, inside the window, the timings and
// the allocations since the first measured block began.
void KelvaneBenchmark::audio_block(uint64_t block_start, uint64_t lock_wait, uint64_t compute, const uint64_t* stages,
                                   uint32_t underrun_counter) {
    if (start_time.load(std::memory_order_relaxed) == 0) start_time.store(block_start, std::memory_order_release);
    const uint64_t start = start_time.load(std::memory_order_relaxed);
    if (underrun_counter > last_underrun_count) {
        last_underrun_count = underrun_counter;
        const size_t n = underrun_event_count.load(std::memory_order_relaxed);
        if (n < underrun_events.size()) {
            const double t = block_start >= start ? static_cast<double>(block_start - start) * 1e-9 : 0.0;
            underrun_events[n] = {t, phase.load(std::memory_order_relaxed)};
            underrun_event_count.store(n + 1, std::memory_order_release);
        }
    }
    const uint64_t count_now = kelvane_allocation_count.load(std::memory_order_relaxed);
    const uint64_t count_before = allocation_count_seen;
    allocation_count_seen = count_now;
    if (!is_measuring(block_start)) return;
    if (!allocation_baseline_taken) {
        allocation_baseline = count_before;
        allocation_baseline_taken = true;
    }
    allocations.store(count_now - allocation_baseline, std::memory_order_release);
    audio_lock_wait.add(ns_to_ms(lock_wait));
    audio_compute.add(ns_to_ms(compute));
    KelvaneSeries* split[] = {&split_transporters, &split_manipulators, &split_generators, &split_listeners,
                              &split_reverb};
    for (int i = 0; i < 5; ++i) split[i]->add(ns_to_ms(stages[i]));
}

// One drawn frame: its interval to the previous one and the stretches between its stamps.
void KelvaneBenchmark::frame(const KelvaneFrameTimes& f) {
    const uint64_t previous = last_frame_start;
    last_frame_start = f.frame_start;
    if (!is_measuring(f.frame_start)) return;
    if (previous != 0) frame_interval.add(elapsed_ms(previous, f.frame_start));
    frame_draw.add(elapsed_ms(f.frame_start, f.frame_end));
    frame_lock_wait.add(elapsed_ms(f.frame_start, f.lock_acquired));
    // The longest hold since the previous frame, the key and mouse handlers' included: the audio waits for
    // any of them, not only for the frame's.
    frame_lock_held.add(
        std::max(elapsed_ms(f.lock_acquired, f.lock_released), static_cast<float>(f.longest_lock_hold) * 1e-6f));
    frame_update.add(elapsed_ms(f.lock_acquired, f.update_done));
    frame_scene.add(elapsed_ms(f.update_done, f.scene_done));
    frame_blit.add(elapsed_ms(f.scene_done, f.blit_done));
    frame_osd.add(elapsed_ms(f.blit_done, f.osd_done));
    frame_second_window.add(elapsed_ms(f.osd_done, f.second_window_done));
}

void KelvaneBenchmark::set_video_config(int width, int height, int display_density, int second_window_width,
                                        int second_window_height, bool start_fullscreen, const std::string& renderer) {
    video_width = width;
    video_height = height;
    density = display_density;
    second_width = second_window_width;
    second_height = second_window_height;
    fullscreen = start_fullscreen;
    gpu = renderer;
}

void KelvaneBenchmark::set_audio_config(uint32_t frames, uint32_t rate) {
    buffer_size = frames;
    sample_rate = rate;
}

// The whole report: fixed layout, two-blank indentation, statistics of every series.
std::string KelvaneBenchmark::report_text() const {
    std::ostringstream out = classic_stream();
    const double block_ms =
        sample_rate == 0 ? 0.0 : static_cast<double>(buffer_size) * 1000.0 / static_cast<double>(sample_rate);
    out << "{\n";
    out << "  \"mode\": " << json_escape(offline ? "offline" : "benchmark") << ",\n";
    out << "  \"version\": " << json_escape(kelvane_version) << ",\n";
    out << "  \"project\": " << json_escape(project) << ",\n";
    out << "  \"build\": " << json_escape(kelvane_build_type()) << ",\n";
    out << "  \"seconds\": " << json_number(seconds) << ",\n";
    out << "  \"machine\": {\"model\": " << json_escape(kelvane_machine_model())
        << ", \"cpu\": " << json_escape(kelvane_machine_cpu()) << ", \"gpu\": " << json_escape(gpu)
        << ", \"os\": " << json_escape(kelvane_machine_os()) << "},\n";
    out << "  \"window\": {\"width\": " << video_width << ", \"height\": " << video_height
        << ", \"density\": " << density << ", \"fullscreen\": " << (fullscreen ? "true" : "false")
        << ", \"second_width\": " << second_width << ", \"second_height\": " << second_height << "},\n";
    out << "  \"audio_config\": {\"buffer_size\": " << buffer_size << ", \"sample_rate\": " << sample_rate
        << ", \"block_ms\": " << json_number(block_ms) << "},\n";

    const std::pair<const char*, const KelvaneSeries*> frames[] = {
        {"interval", &frame_interval},   {"draw", &frame_draw},     {"lock_wait", &frame_lock_wait},
        {"lock_held", &frame_lock_held}, {"update", &frame_update}, {"scene", &frame_scene},
        {"blit", &frame_blit},           {"osd", &frame_osd},       {"second_window", &frame_second_window}};
    out << "  \"frames\": {\n";
    for (size_t i = 0; i < std::size(frames); ++i) {
        out << "    \"" << frames[i].first << "\": " << frames[i].second->to_json()
            << (i + 1 < std::size(frames) ? ",\n" : "\n");
    }
    out << "  },\n";

    const std::pair<const char*, const KelvaneSeries*> split[] = {{"transporters", &split_transporters},
                                                                  {"manipulators", &split_manipulators},
                                                                  {"generators", &split_generators},
                                                                  {"listeners", &split_listeners},
                                                                  {"reverb", &split_reverb}};
    out << "  \"audio\": {\n";
    out << "    \"lock_wait\": " << audio_lock_wait.to_json() << ",\n";
    out << "    \"compute\": " << audio_compute.to_json() << ",\n";
    out << "    \"split\": {\n";
    for (size_t i = 0; i < std::size(split); ++i) {
        out << "      \"" << split[i].first << "\": " << split[i].second->to_json()
            << (i + 1 < std::size(split) ? ",\n" : "\n");
    }
    out << "    }\n";
    out << "  },\n";

    const size_t events = std::min(underrun_event_count.load(std::memory_order_acquire), underrun_events.size());
    size_t after_startup = 0;
    std::ostringstream list = classic_stream();
    for (size_t i = 0; i < events; ++i) {
        const KelvaneUnderrunEvent& e = underrun_events[i];
        if (e.time >= 0.5) ++after_startup;
        list << (i ? ", " : "") << "{\"time\": " << json_number(e.time, 3)
             << ", \"phase\": " << json_escape(phase_name(e.phase)) << "}";
    }
    out << "  \"underruns\": {\"total\": " << events << ", \"after_startup\": " << after_startup << ", \"events\": ["
        << list.str() << "]},\n";
    out << "  \"allocations\": {\"audio_thread\": " << allocations.load(std::memory_order_acquire) << "}\n";
    out << "}\n";
    return out.str();
}

// The regular file a report saved to report_path replaces, a link followed; empty when nothing is to be saved
// or the report goes into a stream, a device or a pipe in place.
std::string KelvaneBenchmark::report_file() const {
    if (report_path.empty() || report_stream != no_stream) return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(report_path);
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return {};
    return target.string();
}

void KelvaneBenchmark::print_report() const {
    printed_report = report_text();
    if (report_on_standard_stream) return;
    std::fwrite(printed_report.data(), 1, printed_report.size(), stdout);
    std::fflush(stdout);
}

// A file is replaced whole, so a report that cannot be written (a full disk) leaves the old one as it was
// and nothing cut short; a link is written through, a device or a pipe in place, and a stream takes it where it
// stands (after the console's lines). A file that cannot be written in full is a warning and false.
bool KelvaneBenchmark::save_report() {
    if (report_path.empty()) {
        report_saved = true;
        return true;
    }
    // The audio side goes on counting until the program ends: what is saved is the report that was printed.
    const std::string text = printed_report.empty() ? report_text() : printed_report;
    const std::string file = report_file();
    std::error_code ec;
    if (report_stream != no_stream) {
        std::fflush(nullptr);
        ec = std::error_code(write_into(report_stream, text), std::generic_category());
    } else if (file.empty()) {
        ec = std::error_code(write_in_place(report_path, text), std::generic_category());
    } else {
        ec = ostrel::write_text_whole(file, text);
    }
    // The signal's own message says that no report is written.
    if (ec == std::errc::operation_canceled && ostrel::interrupting_signal() != 0) return false;
    if (ec) {
        ostrel::warning("could not write report '", report_path, "': ", ec.message());
        return false;
    }
    report_saved = true;
    ostrel::console("benchmark report written to '", report_path, "'");
    return true;
}

bool KelvaneBenchmark::write_report() {
    print_report();
    return save_report();
}

bool KelvaneBenchmark::remove_earlier_report(const std::string& file) {
    if (file.empty()) return false;
    if (::unlink(file.c_str()) == 0) return true;
    if (errno != ENOENT) ostrel::warning("could not remove the earlier report '", file, "': ", std::strerror(errno));
    return false;
}

std::string json_escape(const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    const auto unicode_escape = [](std::string& out, unsigned code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 15];
    };
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        char32_t code = 0;
        const size_t bytes = ostrel::utf8_character_bytes(s, i, code);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += s[i];
        } else if (bytes == 0) {
            // A byte that is not UTF-8 (a path may hold any) goes as the lone surrogate that Python reads back as
            // that byte (os.fsencode), and the report stays JSON.
            unicode_escape(out, 0xDC00u | byte);
        } else if (ostrel::escaped_character(code)) {
            // The report is printed too: what would act on a terminal (controls, the direction controls of a
            // project's path) goes as the \u escape that reads as the same character.
            unicode_escape(out, static_cast<unsigned>(code));
        } else {
            out.append(s, i, bytes);
        }
        i += bytes == 0 ? 1 : bytes;
    }
    out += '"';
    return out;
}

std::string kelvane_read_first_line(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) return "";
    return trim(line);
}

std::string kelvane_cpuinfo_model_name(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (file && std::getline(file, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && trim(line.substr(0, colon)) == "model name") {
            return trim(line.substr(colon + 1));
        }
    }
    return "";
}

std::string kelvane_os_release_pretty_name(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (file && std::getline(file, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) return unquote_os_release(trim(line.substr(12)));
    }
    return "";
}

std::string kelvane_machine_model() { return kelvane_read_first_line("/sys/devices/virtual/dmi/id/product_name"); }

std::string kelvane_machine_cpu() { return kelvane_cpuinfo_model_name("/proc/cpuinfo"); }

// /etc/os-release, or the vendor copy that it normally links to.
std::string kelvane_machine_os() {
    std::string name = kelvane_os_release_pretty_name("/etc/os-release");
    return name.empty() ? kelvane_os_release_pretty_name("/usr/lib/os-release") : name;
}
