#include "app/shell/offline_render.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/reverb.h"
#include "app/shell/allocation_counting.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/resource_paths.h"
#include "framework/audio/audio_unit.h"
#include "framework/audio/wav_writer.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"
#include "framework/platform/signal_end.h"

namespace {

// ceil(seconds × rate / frames) in single precision; nothing for a length that is not a
// positive finite number.
uint64_t block_count(float seconds, uint32_t rate, uint32_t frames) {
    const float blocks = std::ceil(seconds * static_cast<float>(rate) / static_cast<float>(frames));
    if (!std::isfinite(blocks) || blocks <= 0) return 0;
    return static_cast<uint64_t>(std::min(blocks, 1e15f));
}

// Releases what the render loaded, in shutdown's order (the process ends without shutdown): the
// scene, then the sample library its generators share, then the reverb.
struct RenderState {
    RenderState() {
        delete reverb;
        reverb = new Reverb();
    }
    ~RenderState() {
        root_room.clear();
        free_samplers(kelvane_samplers);
        delete reverb;
        reverb = nullptr;
    }
};

// What writing an output reaches: the file behind its stream, or the file at its path (links followed); where none
// is there yet, the entry that would be made, the folder (known by device and inode) and the name.
struct OutputEntry {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const OutputEntry&) const = default;
};

// Nothing when it cannot be told: the write then says what stands in its way.
std::optional<OutputEntry> output_entry(int stream, const std::string& path) {
    struct stat status {};
    if (stream >= 0) {
        if (::fstat(stream, &status) != 0) return std::nullopt;
        return OutputEntry{status.st_dev, status.st_ino, {}};
    }
    if (stream != KelvaneBenchmark::no_stream) return std::nullopt;
    // A link to nothing yet names the file its target would be: the other output may make it first.
    std::filesystem::path at(path);
    for (int links = 0; links <= 40; ++links) {
        if (::stat(at.c_str(), &status) == 0) return OutputEntry{status.st_dev, status.st_ino, {}};
        if (errno != ENOENT) return std::nullopt;
        const std::filesystem::path folder = at.has_parent_path() ? at.parent_path() : ".";
        struct stat entry {};
        if (::lstat(at.c_str(), &entry) != 0 && errno == ENOENT) {
            if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
            return OutputEntry{status.st_dev, status.st_ino, at.filename().string()};
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::nullopt;
        at = folder / std::filesystem::path(std::string(target, static_cast<size_t>(n)));
    }
    return std::nullopt;
}

// Whether `--out` and `--report` are one file: the same file or entry, or, where that cannot be told, the same path.
bool outputs_are_one_file() {
    const std::optional<OutputEntry> out = output_entry(benchmark.out_stream, benchmark.out_path);
    const std::optional<OutputEntry> report = output_entry(benchmark.report_stream, benchmark.report_path);
    if (out && report) return *out == *report;
    std::error_code ec;
    const std::filesystem::path a = std::filesystem::absolute(benchmark.out_path, ec).lexically_normal();
    const std::filesystem::path b = std::filesystem::absolute(benchmark.report_path, ec).lexically_normal();
    return a == b;
}

// Why the output paths cannot be used with this project, or nothing. Writing into the project's
// folder would replace its state or samples with a render; one file cannot be both outputs.
std::string output_path_problem() {
    const std::string folder = resolve_project_folder(benchmark.project);
    for (const auto& [option, path] :
         {std::pair{"`--out`", benchmark.out_path}, {"`--report`", benchmark.report_path}}) {
        if (!path.empty() && !folder.empty() && path_lies_within(path, folder)) {
            return std::string(option) + " '" + path + "' lies inside the project '" + folder + "'";
        }
    }
    if (!benchmark.out_path.empty() && !benchmark.report_path.empty() && outputs_are_one_file()) {
        return "`--out` '" + benchmark.out_path + "' and `--report` '" + benchmark.report_path + "' name one file";
    }
    return {};
}

// The name a render of the file named `target_name` writes beside it before the rename.
std::string render_temp_name(const std::string& target_name, long pid) {
    return "." + target_name + ".render-" + std::to_string(pid);
}

// The output file: where the WAV is written and the file it then replaces. It is written beside the
// target and renamed over it when complete, so a failed render leaves the old file as it was. A link
// is written through; a device or a pipe is written in place, and a stream of the process (`/dev/stdout`)
// through its descriptor, where it stands.
struct OutputFile {
    std::string written;
    std::string target;
    // The permissions of the file it replaces, which the new one has from the start (never more open); else
    // those of a new file.
    unsigned mode = 0666;
    bool replaces = false;
    // The descriptor `--out` names (benchmark.out_stream), or no_stream.
    int stream = KelvaneBenchmark::no_stream;
};

OutputFile output_file_for(const std::string& out_path) {
    namespace fs = std::filesystem;
    if (benchmark.out_stream != KelvaneBenchmark::no_stream) {
        return {out_path, out_path, 0666, false, benchmark.out_stream};
    }
    std::error_code ec;
    fs::path target(out_path);
    if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return {out_path, out_path};
    const std::string name = render_temp_name(target.filename().string(), ::getpid());
    OutputFile output{(target.parent_path() / name).string(), target.string()};
    struct stat existing {};
    if (::stat(output.target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        output.mode = existing.st_mode & 07777;
        output.replaces = true;
    }
    return output;
}

// Removes what renders of the output that were killed (SIGKILL, a power cut) left beside it: regular
// files named exactly as render_temp_name makes them whose maker no longer runs.
void sweep_interrupted_renders(const OutputFile& output) {
    namespace fs = std::filesystem;
    if (output.written == output.target) return;
    const fs::path target(output.target);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string prefix = "." + target.filename().string() + ".render-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() - prefix.size() > 10) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::stol(digits);
        struct stat status {};
        const std::string path = (fs::path(folder) / name).string();
        if (pid <= 0 || name != render_temp_name(target.filename().string(), pid)) continue;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (ostrel::save_temp_maker_gone(pid)) stale.push_back(path);
    }
    ::closedir(dir);
    for (const std::string& path : stale) {
        if (::unlink(path.c_str()) == 0) ostrel::console("removed '", path, "', left by an interrupted render");
    }
}

// Where a render stands, for a signal that ends it (SIGINT, SIGTERM, SIGHUP). While it renders, and once its
// output is in place, the signal's handler ends the process itself, wherever the render is: in a write blocked on
// a pipe whose reader stopped reading, in the open of a pipe without a reader, in a slow fsync. A flag read later
// would never be reached by a call that restarts, nor by one entered just after the signal came. While the output
// or the report is being put in place the signal waits for that.
enum RenderStage : int {
    rendering,         // ends at once: the unfinished output and an earlier report are removed
    placing_output,    // waits
    reporting,         // the output is in place; ends at once: an earlier report is removed
    placing_report,    // waits for the end of the run
    ending_rendering,  // a handler is ending the process from `rendering`
    ending_reporting,  // ... from `reporting`
};

// What the handler reads: made before the handlers are installed and unchanged while they are.
struct RenderInterrupt {
    std::atomic<int> stage{rendering};
    // The signal that came while the stage waited.
    std::atomic<int> waiting{0};
    // The file written beside `--out`; empty when the output is written in place or there is none.
    std::string unfinished;
    // The regular file `--report` would replace; empty when there is none.
    std::string earlier_report;
    ostrel::backend::HandlerLine interrupted, interrupted_after_output, report_removed;
};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<RenderInterrupt*> render_interrupt{nullptr};

// Removes what the render leaves unfinished when it ends from `from`, says so (unless another handler already
// does) and ends the process by the signal.
[[noreturn]] void end_render(const RenderInterrupt& r, int from, int number, bool say) noexcept {
    if (from == rendering && !r.unfinished.empty()) ::unlink(r.unfinished.c_str());
    const bool removed = !r.earlier_report.empty() && ::unlink(r.earlier_report.c_str()) == 0;
    if (say) {
        (from == rendering ? r.interrupted : r.interrupted_after_output).write(STDERR_FILENO);
        if (removed) r.report_removed.write(STDERR_FILENO);
    }
    ostrel::backend::end_by_signal_in_handler(number);
}

bool stage_waits(int stage) { return stage == placing_output || stage == placing_report; }

// The handler; also called with a signal that waited, once the stage no longer waits.
void on_render_interrupt(int number) {
    RenderInterrupt* r = render_interrupt.load();
    if (r == nullptr) return;
    int stage = r->stage.load();
    for (;;) {
        if (stage_waits(stage)) {
            int none = 0;
            r->waiting.compare_exchange_strong(none, number);
            // Another thread may have left the waiting stage before the note was there to see.
            stage = r->stage.load();
            if (stage_waits(stage)) return;
        } else if (stage == ending_rendering || stage == ending_reporting) {
            end_render(*r, stage == ending_rendering ? rendering : reporting, number, false);
        } else if (r->stage.compare_exchange_weak(stage, stage == rendering ? ending_rendering : ending_reporting)) {
            end_render(*r, stage, number, true);
        }
    }
}

// Catches the interrupting signals while a render runs and puts the handlers back after. A signal the program was
// started to ignore stays ignored. The handler is reset to the default action as it starts: a second signal ends
// the process at once, even while the first one's message waits for a console nobody reads.
class InterruptCatcher {
public:
    explicit InterruptCatcher(std::unique_ptr<RenderInterrupt> r) : r_(std::move(r)) {
        render_interrupt.store(r_.get());
        for (int i = 0; i < 3; ++i) {
            if (::sigaction(numbers[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = on_render_interrupt;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART | SA_RESETHAND | SA_NODEFER;
            caught_[i] = ::sigaction(numbers[i], &action, nullptr) == 0;
        }
    }
    // A signal that waited is delivered now, once the output and the report are whole.
    ~InterruptCatcher() {
        enter(placing_report);
        for (int i = 0; i < 3; ++i) {
            if (caught_[i]) ::sigaction(numbers[i], &before_[i], nullptr);
        }
        render_interrupt.store(nullptr);
        if (const int number = r_->waiting.load()) ostrel::backend::end_by_signal(number);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // Moves the render on to `stage`; a signal that waited ends the process now when `stage` does not wait.
    void enter(RenderStage stage) {
        int now = r_->stage.load();
        do {
            // A handler on another thread is ending the process.
            if (now == ending_rendering || now == ending_reporting) {
                for (;;) ::pause();
            }
        } while (!r_->stage.compare_exchange_weak(now, stage));
        if (stage_waits(stage)) return;
        if (const int number = r_->waiting.exchange(0)) on_render_interrupt(number);
    }

private:
    static constexpr int numbers[] = {SIGINT, SIGTERM, SIGHUP};
    std::unique_ptr<RenderInterrupt> r_;
    struct sigaction before_[3]{};
    bool caught_[3]{};
};

// Opens the file the render writes. The one beside the target is always made new: what is at its name (it
// carries this process's id) was left by an earlier process, and a pipe or a link there would stall the render
// or take its output elsewhere.
bool open_output(ostrel::WavWriter& wav, const OutputFile& output, uint32_t rate, uint64_t frames) {
    const uint64_t limit = ostrel::WavWriter::riff_data_limit;
    if (output.stream != KelvaneBenchmark::no_stream) {
        std::fflush(nullptr);  // the console's lines go first
        return wav.open_descriptor(output.stream, 2, rate, frames, limit);
    }
    if (output.written == output.target) return wav.open(output.written, 2, rate, frames, limit, output.mode);
    if (wav.create(output.written, 2, rate, frames, limit, output.mode)) return true;
    if (wav.error() != EEXIST || ::unlink(output.written.c_str()) != 0) return false;
    return wav.create(output.written, 2, rate, frames, limit, output.mode);
}

// Closes the WAV and puts it in place; false, with the target untouched, on any failure. A signal that comes
// while the file is renamed waits for that.
bool finish_output(ostrel::WavWriter& wav, const OutputFile& output, InterruptCatcher& catcher) {
    bool ok = wav.close();
    catcher.enter(placing_output);
    if (output.written == output.target) return ok;
    if (ok && std::rename(output.written.c_str(), output.target.c_str()) != 0) ok = false;
    if (!ok) std::remove(output.written.c_str());
    return ok;
}

// What a signal that ends this render removes and says.
std::unique_ptr<RenderInterrupt> render_interrupt_for(const std::string& out_path, const OutputFile& output) {
    using ostrel::backend::HandlerLine;
    auto r = std::make_unique<RenderInterrupt>();
    r->earlier_report = benchmark.report_file();
    if (out_path.empty()) {
        r->interrupted = HandlerLine::error("the render was interrupted.");
        r->interrupted_after_output = HandlerLine::error("the render was interrupted before its report.");
    } else {
        if (output.written != output.target) {
            r->unfinished = output.written;
            r->interrupted = HandlerLine::error("the render was interrupted. '", out_path, "' is left as it was.");
        } else {
            r->interrupted = HandlerLine::error("the render was interrupted. only its start reached '", out_path, "'.");
        }
        r->interrupted_after_output =
            HandlerLine::error("the render was interrupted after '", out_path, "' was written, before its report.");
    }
    r->report_removed = HandlerLine::error("removed the earlier report '", benchmark.report_path,
                                           "': no figures of another run are left there.");
    return r;
}

}  // namespace

int run_offline_render() {
    if (audio_sample_rate <= 0) audio_sample_rate = 44100;
    if (audio_buffer_size <= 0) audio_buffer_size = 1024;
    const auto rate = static_cast<uint32_t>(audio_sample_rate);
    const auto frames = static_cast<uint32_t>(audio_buffer_size);
    const std::string problem = output_path_problem();
    if (!problem.empty()) {
        ostrel::error(problem, ". nothing is rendered.");
        return 1;
    }
    benchmark.enabled = true;
    benchmark.offline = true;
    benchmark.set_audio_config(frames, rate);
    benchmark.prepare();
    const std::string& out_path = benchmark.out_path;
    const OutputFile output = output_file_for(out_path);
    InterruptCatcher catcher(render_interrupt_for(out_path, output));
    RenderState state;

    if (!open_project(benchmark.project)) {
        ostrel::error("cannot open '", benchmark.project, "' for the offline render");
        return 1;
    }
    root_room.update_capacity();

    // The buffers come before the output file, so running out of memory leaves no empty file behind.
    std::vector<float> left, right, interleaved;
    try {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        interleaved.assign(2 * static_cast<size_t>(frames), 0.0f);
    } catch (const std::bad_alloc&) {
        ostrel::error("cannot render blocks of ", frames, " frames: out of memory");
        return 1;
    }
    const uint64_t blocks = block_count(benchmark.seconds, rate, frames);
    ostrel::WavWriter wav;
    if (!out_path.empty()) sweep_interrupted_renders(output);
    if (!out_path.empty() && !open_output(wav, output, rate, blocks * frames)) {
        ostrel::error("cannot write '", out_path, "'");
        return 1;
    }
    // The umask may have taken bits that the replaced file had; a file system that cannot set them keeps fewer.
    struct stat made {};
    if (output.replaces && output.written != output.target && ::stat(output.written.c_str(), &made) == 0 &&
        (made.st_mode & 07777) != output.mode)
        ::chmod(output.written.c_str(), output.mode);

    const uint64_t start = kelvane_now_ns();
    for (uint64_t b = 0; b < blocks; ++b) {
        unsigned long long splits[5] = {};
        const uint64_t block_start = kelvane_now_ns();
        kelvane_count_allocations = true;
        kelvane_render_block(left.data(), right.data(), frames, rate, splits);
        uint64_t stages[5];
        for (int i = 0; i < 5; ++i) stages[i] = splits[i] * 16;  // sampled on every 16th frame
        kelvane_count_allocations = false;
        benchmark.audio_block(block_start, 0, kelvane_now_ns() - block_start, stages, 0);
        if (wav.is_open()) {
            ostrel::merge_interleaved_stereo(left.data(), right.data(), interleaved.data(), frames);
            if (!wav.write(interleaved.data(), frames)) break;
        }
    }
    const double elapsed = static_cast<double>(kelvane_now_ns() - start) * 1e-9;

    if (!out_path.empty()) {
        // A failed write or header leaves a file that holds less than it should: that is no result.
        if (!finish_output(wav, output, catcher)) {
            ostrel::error("cannot write '", out_path, "'");
            return 1;
        }
        ostrel::console("wrote '", out_path, "'");
    }
    catcher.enter(reporting);
    const double seconds = benchmark.seconds;
    ostrel::console("rendered ", benchmark.seconds, " s in ", elapsed, " s ( ", elapsed > 0 ? seconds / elapsed : 0.0,
                    "x realtime )");
    benchmark.print_report();
    // A file beside which the report is written whole is waited for; a pipe or a device is not.
    if (!benchmark.report_file().empty()) catcher.enter(placing_report);
    if (!benchmark.save_report()) {
        ostrel::error(KelvaneBenchmark::report_failed_message);
        return 1;
    }
    return 0;
}

void render_offline() { std::exit(run_offline_render()); }
