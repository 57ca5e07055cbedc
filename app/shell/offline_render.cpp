#include "app/shell/offline_render.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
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
    if (!benchmark.out_path.empty() && !benchmark.report_path.empty() &&
        path_lies_within(benchmark.out_path, benchmark.report_path) &&
        path_lies_within(benchmark.report_path, benchmark.out_path)) {
        return "`--out` and `--report` both name '" + benchmark.out_path + "'";
    }
    return {};
}

// The name a render of the file named `target_name` writes beside it before the rename.
std::string render_temp_name(const std::string& target_name, long pid) {
    return "." + target_name + ".render-" + std::to_string(pid);
}

// The output file: where the WAV is written and the file it then replaces. It is written beside the
// target and renamed over it when complete, so a failed render leaves the old file as it was. A link
// is written through; a device or a pipe is written in place.
struct OutputFile {
    std::string written;
    std::string target;
    // The permissions of the file it replaces, which the new one has from the start (never more open); else
    // those of a new file.
    unsigned mode = 0666;
    bool replaces = false;
};

OutputFile output_file_for(const std::string& out_path) {
    namespace fs = std::filesystem;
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

// The interrupting signal that ends a render, or 0. Ctrl+C, SIGTERM and a hangup end the render after the
// block at hand, so the unfinished output beside the target is removed before the process dies of the signal.
volatile std::sig_atomic_t render_interrupted = 0;

void on_render_interrupt(int number) { render_interrupted = number; }

// Catches the interrupting signals while a render runs and puts the handlers back after. A signal the
// program was started to ignore stays ignored.
struct InterruptCatcher {
    static constexpr int numbers[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[3]{};
    bool caught[3]{};
    InterruptCatcher() {
        render_interrupted = 0;
        for (int i = 0; i < 3; ++i) {
            if (::sigaction(numbers[i], nullptr, &before[i]) != 0 || before[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = on_render_interrupt;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            caught[i] = ::sigaction(numbers[i], &action, nullptr) == 0;
        }
    }
    // A signal that came after the last block is delivered now, once the output is whole.
    ~InterruptCatcher() {
        for (int i = 0; i < 3; ++i) {
            if (caught[i]) ::sigaction(numbers[i], &before[i], nullptr);
        }
        if (const int number = render_interrupted) {
            std::fflush(nullptr);
            ::raise(number);
        }
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
};

// Ends the process as the signal would have ended it without the catcher.
[[noreturn]] void die_of(int number) {
    std::fflush(nullptr);
    ::signal(number, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    std::_Exit(128 + number);
}

// Opens the file the render writes. The one beside the target is always made new: what is at its name (it
// carries this process's id) was left by an earlier process, and a pipe or a link there would stall the render
// or take its output elsewhere.
bool open_output(ostrel::WavWriter& wav, const OutputFile& output, uint32_t rate, uint64_t frames) {
    const uint64_t limit = ostrel::WavWriter::riff_data_limit;
    if (output.written == output.target) return wav.open(output.written, 2, rate, frames, limit, output.mode);
    if (wav.create(output.written, 2, rate, frames, limit, output.mode)) return true;
    if (wav.error() != EEXIST || ::unlink(output.written.c_str()) != 0) return false;
    return wav.create(output.written, 2, rate, frames, limit, output.mode);
}

// Closes the WAV and puts it in place; false, with the target untouched, on any failure.
bool finish_output(ostrel::WavWriter& wav, const OutputFile& output) {
    bool ok = wav.close();
    if (output.written == output.target) return ok;
    if (ok && std::rename(output.written.c_str(), output.target.c_str()) != 0) ok = false;
    if (!ok) std::remove(output.written.c_str());
    return ok;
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
    const InterruptCatcher catcher;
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
    const std::string& out_path = benchmark.out_path;
    const OutputFile output = output_file_for(out_path);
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
    for (uint64_t b = 0; b < blocks && render_interrupted == 0; ++b) {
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
    if (const int number = render_interrupted) {
        wav.close();
        if (!out_path.empty() && output.written != output.target) std::remove(output.written.c_str());
        ostrel::error("the render was interrupted",
                      out_path.empty() ? std::string() : ". '" + out_path + "' is left as it was", ".");
        die_of(number);
    }

    if (!out_path.empty()) {
        // A failed write or header leaves a file that holds less than it should: that is no result.
        if (!finish_output(wav, output)) {
            ostrel::error("cannot write '", out_path, "'");
            return 1;
        }
        ostrel::console("wrote '", out_path, "'");
    }
    const double seconds = benchmark.seconds;
    ostrel::console("rendered ", benchmark.seconds, " s in ", elapsed, " s ( ", elapsed > 0 ? seconds / elapsed : 0.0,
                    "x realtime )");
    if (!benchmark.write_report()) {
        ostrel::error(KelvaneBenchmark::report_failed_message);
        return 1;
    }
    return 0;
}

void render_offline() { std::exit(run_offline_render()); }
