#include "app/media/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/project/project_open.h"
#include "app/shell/display_text.h"
#include "app/shell/resource_paths.h"
#include "framework/api/settings_calls.h"
#include "framework/console/console.h"

namespace fs = std::filesystem;

KelvaneRecorder recorder;

namespace {
constexpr uint64_t ring_mask = KelvaneRecordingRing::size - 1;
static_assert((KelvaneRecordingRing::size & ring_mask) == 0, "the ring size must be a power of two");
// How far start counts names up before it gives up on a folder that says every name is taken.
constexpr int most_names_tried = 10000;

// The n-th name for a take at path: path itself for n = 1, else its stem + "-n" + its extension.
std::string numbered_path(const std::string& path, int n) {
    if (n == 1) return path;
    const fs::path first(path);
    return (first.parent_path() / (first.stem().string() + "-" + std::to_string(n) + first.extension().string()))
        .string();
}

// "<stamp>.wav" in folder, the folder made absolute and normal.
std::string first_recording_path(const std::string& folder, const std::string& stamp) {
    std::error_code ec;
    fs::path base = fs::absolute(folder, ec);
    if (ec) base = folder;
    return (base.lexically_normal() / (stamp + ".wav")).string();
}
}  // namespace

// Left unwritten: a program that never records never touches the ring's pages.
KelvaneRecorder::KelvaneRecorder() : storage(new float[KelvaneRecordingRing::size]) { ring.samples = storage.get(); }

KelvaneRecorder::~KelvaneRecorder() {
    stop();
    KelvaneRecordingRing* own = &ring;
    recording_ring.compare_exchange_strong(own, nullptr);
}

bool KelvaneRecorder::start(const std::string& path, uint32_t sample_rate) {
    if (ring.recording.load()) return false;
    if (writer.joinable()) writer.join();
    // Only ever a new file: another recording may have taken the name since it was found free.
    std::string take = path;
    for (int n = 2; !wav.create(take, 2, sample_rate, 0, data_limit); ++n) {
        if (wav.error() != EEXIST || n > most_names_tried) {
            ostrel::warning("could not open recording '", take, "': ", std::generic_category().message(wav.error()));
            return false;
        }
        take = numbered_path(path, n);
    }
    file_path = take;
    rate = sample_rate;
    file_frames = 0;
    writer_ended.store(false);
    std::fill_n(storage.get(), KelvaneRecordingRing::size, 0.0f);
    ring.write_index.store(0);
    ring.read_index.store(0);
    ring.frames_written.store(0);
    ring.frames_dropped.store(0);
    writer_running.store(true);
    try {
        writer = std::thread(&KelvaneRecorder::run_writer, this);
    } catch (const std::system_error& e) {
        writer_running.store(false);
        wav.close();
        std::remove(take.c_str());
        ostrel::warning("could not open recording '", take, "': ", e.what());
        return false;
    }
    recording_ring.store(&ring, std::memory_order_release);
    ring.recording.store(true);  // last: the audio thread sees the reset ring first
    return true;
}

bool KelvaneRecorder::stop() {
    if (!ring.recording.load()) return true;
    ring.recording.store(false);
    // No audio callback may still be appending once the writer makes its last drain.
    while (ring.in_callback.load() > 0) std::this_thread::yield();
    writer_running.store(false);
    if (writer.joinable()) writer.join();
    // After a failed write the writer cuts the file to the whole frames that reached it.
    const bool complete = wav.close();
    file_frames = wav.frames_written();
    const uint64_t dropped = frames_dropped();
    if (dropped != 0) ostrel::warning("recording dropped ", dropped, " frames, the disk did not keep up");
    if (!complete) {
        ostrel::warning("'", "KelvaneRecorder::stop", "' :: ", "recording '", file_path,
                        "' could not be written completely. the file holds at most ",
                        format_recording_length(file_frames, rate), ".");
    }
    return complete;
}

void KelvaneRecorder::take_moved_to(const std::string& path) {
    const std::lock_guard<std::mutex> lock(file_path_mutex);
    file_path = path;
}

void KelvaneRecorder::append_block(const float* left, const float* right, uint32_t frames) {
    kelvane_feed_recording(ring, left, right, frames);
}

void KelvaneRecorder::run_writer() {
    while (writer_running.load()) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drain();
}

void KelvaneRecorder::drain() {
    const uint64_t max_frames = data_limit / (2 * sizeof(float));
    uint64_t r = ring.read_index.load(std::memory_order_relaxed);
    const uint64_t w = ring.write_index.load(std::memory_order_acquire);
    while (r < w) {
        const uint64_t position = r & ring_mask;
        const uint64_t run = std::min(KelvaneRecordingRing::size - position, w - r);
        // The file is filled up to its size limit exactly; after a failure or the limit the rest is
        // consumed unwritten, so the audio side does not count drops.
        const float* samples = storage.get() + position;
        const uint64_t frames = run / 2;
        const uint64_t written = wav.frames_written();
        const uint64_t room = max_frames > written ? max_frames - written : 0;
        const bool ok = frames <= room ? wav.write(samples, frames)
                                       : wav.write(samples, room) && wav.write(samples + 2 * room, frames - room);
        if (!ok && !writer_ended.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(file_path_mutex);
            const std::string take = file_path;
            lock.unlock();
            if (wav.limit_reached()) {
                ostrel::warning("'", "KelvaneRecorder", "' :: ", "recording '", take,
                                "' reached the size limit of a WAV file. the rest is not recorded.");
            } else {
                ostrel::warning("'", "KelvaneRecorder", "' :: ", "writing recording '", take,
                                "' failed. the rest is not recorded.");
            }
            writer_ended.store(true, std::memory_order_release);
        }
        r += run;
    }
    ring.read_index.store(r, std::memory_order_release);
}

std::string recording_folder() {
    return project_path.empty() ? resource_file("recordings") : join_path(project_path, "recordings");
}

std::string recording_path_with_stamp(const std::string& folder, const std::string& stamp) {
    // Anything at the name counts as taken, a dangling link too.
    auto taken = [](const fs::path& p) {
        std::error_code status_ec;
        return fs::symlink_status(p, status_ec).type() != fs::file_type::not_found;
    };
    const std::string first = first_recording_path(folder, stamp);
    std::string candidate = first;
    for (int n = 2; taken(candidate); ++n) candidate = numbered_path(first, n);
    return candidate;
}

std::string recording_path(const std::string& folder) { return recording_path_with_stamp(folder, local_time_stamp()); }

std::string format_recording_length(uint64_t frames, uint32_t rate) {
    const float exact = rate == 0 ? 0.0f : static_cast<float>(frames) / static_cast<float>(rate);
    const long long seconds = static_cast<long long>(std::min(exact, 1e15f));
    char text[48];
    std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

void stop_recording() {
    if (!recorder.is_recording()) return;
    // A damaged file is reported by stop and never announced as a finished recording.
    if (!recorder.stop()) {
        add_osd_console_line("RECORD FAILED");
        return;
    }
    ostrel::console("RECORD off: '", recorder.path(), "' ( ",
                    format_recording_length(recorder.frames_in_file(), recorder.sample_rate()), " )");
    add_osd_console_line("RECORD OFF");
}

namespace {

// Starts a recording in recording_folder(); false, with a warning that says why, when it cannot.
bool start_recording() {
    const std::string folder = recording_folder();
    std::error_code ec;
    // A recordings folder that is a link out of the project (in a project from someone else) would put the take
    // into a folder of the user's: nothing is recorded, and what the link leads to is left as it was.
    if (!project_path.empty() && !path_lies_within(folder, project_path)) {
        const fs::path to = fs::weakly_canonical(folder, ec);
        ostrel::warning("could not record into '", folder, "': it is a link",
                        ec ? std::string() : " to '" + to.string() + "'",
                        " that leads out of the project. nothing is recorded.");
        return false;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        ostrel::warning("could not create folder '", folder, "': ", ec.message());
        return false;
    }
    const int rate = ostrel::get_audio_sample_rate();
    if (rate <= 0) {
        ostrel::warning("no audio device, nothing to record");
        return false;
    }
    // start itself passes over the names that are taken, also those taken after a look would have found them free.
    if (!recorder.start(first_recording_path(folder, local_time_stamp()), static_cast<uint32_t>(rate))) return false;
    ostrel::console("RECORD on: '", recorder.path(), "'");
    add_osd_console_line("RECORD ON");
    return true;
}

}  // namespace

void stop_recording_if_writing_ended() {
    if (recorder.is_recording() && recorder.writing_ended()) stop_recording();
}

void toggle_recording() {
    if (recorder.is_recording()) {
        stop_recording();
        return;
    }
    if (!start_recording()) add_osd_console_line("RECORD FAILED");
}
