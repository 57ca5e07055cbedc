// What opening a project's samples costs: `open_project` on a project of 200 samples of 1 MiB each (16-bit
// stereo at 44.1 kHz, some six seconds), and on one of a single long sample of 120 MB (some eleven minutes),
// opened on a device of 48 kHz (every sample resampled) and of 44.1 kHz (none is); and on projects of one and of
// ten lying MP3s, each a million bytes of bare frame headers that a header scan credits with 288 million frames
// (1.1 GB of floats) before ten frames that decode, opened with the machine's bound on samples and with 512 MiB
// (a 1 GiB memory group's), on a device of 48 kHz (the MP3s' rate) and of 44.1 kHz; and on one of a long MP3 of
// three minutes (stereo at 44.1 kHz, 128 kbit/s, written through libsndfile and LAME where they are installed).
// Every open runs in a child
// process of its own, as a start-up with `--project` does, so that the allocator starts fresh and the child's own
// counters belong to the open alone. The iteration's time is the open's wall time; counters: "peak_MiB" the
// child's peak resident size, "growth_MiB" that less what it held before the open, "cpu_s" user and system time
// of the child, "sys_s" its system time, "minor_faults" its minor page faults, "opened" 1 when the open
// succeeded. Built from this file and open_in_child.h it runs on older trees too, for figures side by side.
// BM_reload_unchanged_samples times `reload_samples` of the 200 samples, none changed, in this process: on the
// ordinary file system of the temporary folder, and on exFAT through FUSE (a loop device: root only), whose whole
// seconds of change time cannot tell a change.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/media/sample_library.h"
#include "app/project/project_open.h"
#include "app/shell/resource_paths.h"
#include "bench/open_in_child.h"
#include "framework/audio/audio_unit.h"
#include "framework/console/console.h"
#include "framework/runtime/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int sample_count = 200;
constexpr uint32_t sample_frames = 262144;  // 1 MiB of 16-bit stereo frames
constexpr uint32_t long_frames = 30000000;  // 120 MB

// A 16-bit stereo WAV at 44.1 kHz of a tone with a little noise in it, so no two samples are alike. Written in
// small pieces: a large block freed here would raise the allocator's mmap threshold for the opens after it.
void write_wav(const fs::path& path, uint32_t frames, uint32_t seed) {
    const uint32_t bytes = frames * 4;
    auto u32 = [](std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    u32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(out, 16);
    u16(out, 1);
    u16(out, 2);
    u32(out, 44100);
    u32(out, 44100 * 4);
    u16(out, 4);
    u16(out, 16);
    out.write("data", 4);
    u32(out, bytes);
    int16_t piece[2048];
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const int tone = static_cast<int>(((i * (seed + 3)) % 200) * 100) - 10000;
        const int value = tone + static_cast<int>(noise >> 20) - 2048;
        piece[(2 * i) % 2048] = static_cast<int16_t>(value);
        piece[(2 * i) % 2048 + 1] = static_cast<int16_t>(-value);
        if ((2 * i + 2) % 2048 == 0 || i + 1 == frames)
            out.write(reinterpret_cast<const char*>(piece), static_cast<std::streamsize>(((2 * i) % 2048 + 2) * 2));
    }
}

// What tests/framework/audio/lying_mp3.py writes for a million bytes: bare MPEG-1 layer II frame headers (free
// format, mono, 48 kHz) with no data, then ten 32 kbit/s frames of silence, the only ones that decode.
void write_lying_mp3(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const char bare[4] = {'\xFF', '\xFD', '\x00', '\xC0'};
    for (int i = 0; i < 250000; ++i) out.write(bare, sizeof bare);
    const char real[96] = {'\xFF', '\xFD', '\x14', '\xC0'};
    for (int i = 0; i < 10; ++i) out.write(real, sizeof real);
}

// A three-minute stereo MP3 at 44.1 kHz written through libsndfile (LAME), opened with dlopen so that the benchmark
// needs neither to build; false when they are not installed.
bool write_long_mp3(const fs::path& path) {
    struct Info {
        int64_t frames;
        int rate, channels, format, sections, seekable;
    };
    void* library = dlopen("libsndfile.so.1", RTLD_NOW);
    if (library == nullptr) return false;
    using Open = void* (*)(const char*, int, Info*);
    using WriteFrames = int64_t (*)(void*, const float*, int64_t);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(library, "sf_open"));
    auto write = reinterpret_cast<WriteFrames>(dlsym(library, "sf_writef_float"));
    auto close = reinterpret_cast<Close>(dlsym(library, "sf_close"));
    Info info{0, 44100, 2, 0x230000 | 0x0082, 0, 0};  // MPEG, layer III
    void* file = open && write && close ? open(path.c_str(), 0x20, &info) : nullptr;
    if (file == nullptr) return false;
    float piece[2 * 4096];
    uint32_t noise = 1;
    for (uint32_t frame = 0; frame < 180 * 44100; frame += 4096) {
        for (uint32_t i = 0; i < 4096; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const float tone = static_cast<float>(((frame + i) * 7 % 200)) / 400.0f - 0.25f;
            piece[2 * i] = tone + static_cast<float>(noise >> 24) / 2560.0f;
            piece[2 * i + 1] = -tone;
        }
        write(file, piece, 4096);
    }
    close(file);
    return true;
}

// The resource folder and the projects, made once.
struct Project {
    fs::path root, folder, long_folder, mp3_folder;
    bool mp3_written = false;

    Project() {
        ostrel::set_console_output_function([](const std::string&) {});
        ostrel::set_warning_output_function([](const std::string&) {});
        ostrel::set_error_output_function([](const std::string&) {});
        char pattern[] = "/tmp/kelvane-sample-open-bench-XXXXXX";
        root = mkdtemp(pattern);
        resource_path = (root / "resources").string();
        fs::create_directories(resource_file("samples"));
        folder = root / "pack.kelvane";
        fs::create_directories(folder / "samples");
        std::string generators;
        for (int i = 0; i < sample_count; ++i) {
            const std::string name = "s" + std::to_string(1000 + i);
            write_wav(folder / "samples" / (name + ".wav"), sample_frames, static_cast<uint32_t>(i));
            generators += std::string(i ? ", " : "") + R"({"type": "generator_sampler", "id": )" +
                          std::to_string(i + 1) + R"(, "sample_name": ")" + name + "\"}";
        }
        std::ofstream(folder / "project.json") << R"({"version": 4, "generators": [)" + generators + "]}";
        long_folder = root / "long.kelvane";
        fs::create_directories(long_folder / "samples");
        write_wav(long_folder / "samples" / "long.wav", long_frames, 7);
        std::ofstream(long_folder / "project.json")
            << R"({"version": 4, "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "long"}]})";
        mp3_folder = root / "long-mp3.kelvane";
        fs::create_directories(mp3_folder / "samples");
        mp3_written = write_long_mp3(mp3_folder / "samples" / "long.mp3");
        std::ofstream(mp3_folder / "project.json")
            << R"({"version": 4, "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "long"}]})";
        for (int count : {1, 10}) {
            const fs::path lying = lying_folder(count);
            fs::create_directories(lying / "samples");
            std::string players;
            for (int i = 0; i < count; ++i) {
                write_lying_mp3(lying / "samples" / ("lie" + std::to_string(i) + ".mp3"));
                players += std::string(i ? ", " : "") + R"({"type": "generator_sampler", "id": )" +
                           std::to_string(i + 1) + R"(, "sample_name": "lie)" + std::to_string(i) + "\"}";
            }
            std::ofstream(lying / "project.json") << R"({"version": 4, "generators": [)" + players + "]}";
        }
    }
    fs::path lying_folder(int count) const { return root / ("lying-" + std::to_string(count) + ".kelvane"); }
    ~Project() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Project& project() {
    static Project p;
    return p;
}

// Argument: the device's rate.
void BM_open_samples(benchmark::State& state) {
    kelvane_bench::open_in_child(state, project().folder, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_open_samples)->Arg(48000)->Arg(44100)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The one long sample. Argument: the device's rate.
void BM_open_long_sample(benchmark::State& state) {
    kelvane_bench::open_in_child(state, project().long_folder, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_open_long_sample)->Arg(48000)->Arg(44100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The long MP3. Argument: the device's rate.
void BM_open_long_mp3(benchmark::State& state) {
    if (!project().mp3_written) {
        state.SkipWithError("no MP3 encoder (libsndfile with LAME)");
        return;
    }
    kelvane_bench::open_in_child(state, project().mp3_folder, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_open_long_mp3)->Arg(48000)->Arg(44100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// An exFAT file system in a file, mounted through FUSE on a loop device for as long as this lives.
struct ExfatMount {
    fs::path image, at;
    std::string device, refused;
    ExfatMount(const fs::path& image, const fs::path& at) : image(image), at(at) {
        fs::create_directories(at);
        const fs::path told = image.string() + ".device";
        if (std::system(("truncate -s 400M '" + image.string() + "' && mkfs.exfat '" + image.string() +
                         "' > /dev/null 2>&1 && losetup -f --show '" + image.string() + "' > '" + told.string() +
                         "' 2> /dev/null")
                            .c_str()) != 0) {
            refused = "no exFAT image on a loop device here (mkfs.exfat, losetup: root only)";
            return;
        }
        std::ifstream(told) >> device;
        if (std::system(("mount.exfat-fuse " + device + " '" + at.string() + "' > /dev/null 2>&1").c_str()) != 0)
            refused = "exfat-fuse cannot mount here";
    }
    ~ExfatMount() {
        (void)std::system(("fusermount -u '" + at.string() + "' > /dev/null 2>&1").c_str());
        if (!device.empty()) (void)std::system(("losetup -d " + device + " > /dev/null 2>&1").c_str());
        std::error_code ec;
        fs::remove(image, ec);
    }
};

// A reload of the 200 samples, none changed. Argument: 0 on the temporary folder's file system, 1 on exFAT.
void BM_reload_unchanged_samples(benchmark::State& state) {
    std::optional<ExfatMount> exfat;
    fs::path folder = project().folder;
    if (state.range(0) == 1) {
        exfat.emplace(project().root / "exfat.img", project().root / "exfat");
        if (!exfat->refused.empty()) {
            state.SkipWithError(exfat->refused.c_str());
            return;
        }
        folder = exfat->at / "pack.kelvane";
        fs::copy(project().folder, folder, fs::copy_options::recursive);
    }
    ostrel::AudioUnitInfo info;
    info.sample_rate = 44100;
    ostrel::PAudio device(&info);
    ostrel::audio_device = &device;
    if (!open_project(folder.string())) state.SkipWithError("the project did not open");
    for (auto _ : state) reload_samples();
    // The samples go, and nothing is left open on the exFAT mount.
    const fs::path empty = project().root / "empty.kelvane";
    fs::create_directories(empty);
    std::ofstream(empty / "project.json") << "{}";
    open_project(empty.string());
    ostrel::audio_device = nullptr;
}
BENCHMARK(BM_reload_unchanged_samples)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

// The lying MP3s. Arguments: how many, the device's rate, the bound on samples in MiB (0: the machine's).
void BM_open_lying_mp3s(benchmark::State& state) {
    const uint64_t bound_before = max_loaded_sample_bytes;
    if (state.range(2) > 0) max_loaded_sample_bytes = static_cast<uint64_t>(state.range(2)) << 20;
    kelvane_bench::open_in_child(state, project().lying_folder(static_cast<int>(state.range(0))),
                                 static_cast<int>(state.range(1)));
    max_loaded_sample_bytes = bound_before;
}
BENCHMARK(BM_open_lying_mp3s)
    ->ArgsProduct({{1, 10}, {48000, 44100}, {0, 512}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
