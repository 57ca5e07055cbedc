#include "app/media/sample_library.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "app/scene/scene_bounds.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/display_text.h"
#include "framework/audio/sample_loading.h"
#include "media_fixture.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/child_peak.h"
#include "tests/support/fresh_process.h"
#include "tests/support/missing_samples.h"
#include "tests/support/sample_bound.h"
#include "tests/support/short_reads_mount.h"

namespace fs = std::filesystem;

namespace {

using kelvane_test::in_a_fresh_process;

std::vector<std::string> names_of(const std::map<std::string, std::string>& map) {
    std::vector<std::string> names;
    for (const auto& [name, path] : map) names.push_back(name + "=" + fs::path(path).filename().string());
    return names;
}

struct ScanCase {
    const char* label;
    std::vector<std::string> files;  // a trailing '/' makes a folder
    std::vector<std::string> expected;
    std::string warning;  // "" : none
};

class SampleScan : public MediaFixture, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(SampleScan, KeepsSampleFilesInPathOrder) {
    const ScanCase& c = GetParam();
    const fs::path folder = root / "samples";
    fs::create_directories(folder);
    for (const std::string& f : c.files) {
        if (f.back() == '/') {
            fs::create_directories(folder / f);
        } else {
            make_file(folder / f);
        }
    }
    const auto scanned = scan_sample_folder(folder.string());
    EXPECT_EQ(names_of(scanned), c.expected);
    for (const auto& [name, path] : scanned) {
        EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    }
    if (c.warning.empty()) {
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("sample 'kick' exists twice in '" + folder.string() + "'. " + c.warning),
                  std::string::npos)
            << warnings[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SampleScan,
    ::testing::Values(
        ScanCase{"case_kept_extension_not", {"b.MP3", "a.wav", "A.wav"}, {"A=A.wav", "a=a.wav", "b=b.MP3"}, ""},
        ScanCase{"duplicate_first_in_path_order",
                 {"kick.wav", "kick.mp3"},
                 {"kick=kick.mp3"},
                 "using 'kick.mp3', ignoring 'kick.wav'"},
        ScanCase{
            "other_entries_ignored", {"notes.txt", "dir.wav/", "noext", "sub/deep.wav", ".wav.bak", "x.wave"}, {}, ""},
        ScanCase{"last_extension_counts",
                 {"loop.final.wav", "pad.wav.mp3"},
                 {"loop.final=loop.final.wav", "pad.wav=pad.wav.mp3"},
                 ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MediaFixture, ScanFollowsLinksAndSkipsDanglingOnes) {
    const fs::path folder = root / "samples";
    make_file(root / "elsewhere" / "real.wav");
    fs::create_directories(folder);
    fs::create_symlink(root / "elsewhere" / "real.wav", folder / "linked.wav");
    fs::create_symlink(root / "elsewhere" / "gone.wav", folder / "dangling.wav");
    EXPECT_EQ(names_of(scan_sample_folder(folder.string())), std::vector<std::string>{"linked=linked.wav"});
}

TEST_F(MediaFixture, ScanOfMissingFolderOrFileIsEmpty) {
    make_file(root / "plain.wav");
    EXPECT_TRUE(scan_sample_folder((root / "absent").string()).empty());
    EXPECT_TRUE(scan_sample_folder((root / "plain.wav").string()).empty());
    EXPECT_TRUE(warnings.empty());
}

// A library folder we cannot read is no library, not a failure.
TEST_F(MediaFixture, ScanOfUnreadableFolderIsEmpty) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const fs::path folder = root / "samples";
    make_file(folder / "a.wav");
    fs::permissions(folder, fs::perms::none);
    EXPECT_TRUE(scan_sample_folder(folder.string()).empty());
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(MediaFixture, ProjectSampleReplacesLibrarySample) {
    make_wav(root / "resources" / "samples" / "kick.wav", 1000);
    make_wav(root / "resources" / "samples" / "snare.wav", 300);
    const fs::path project = root / "song.kelvane";
    make_wav(project / "samples" / "kick.wav", 2000);

    KelvaneSamplerList library = load_samples(project.string());
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0]->name, "kick");
    EXPECT_EQ(library[0]->length, 2000);
    EXPECT_EQ(library[1]->name, "snare");
    EXPECT_EQ(library[1]->length, 300);
    EXPECT_TRUE(has(consoles, "loading sample: " + (project / "samples" / "kick.wav").string()));
    EXPECT_FALSE(has(consoles, (root / "resources" / "samples" / "kick.wav").string()));
    free_samplers(library);
    EXPECT_TRUE(library.empty());
}

// A link of the project's that leads to nothing now (its drive unplugged) is still the project's own sample: the
// library's file of its name is not even read, and the warning names where the link leads.
TEST_F(MediaFixture, AProjectsSampleLinkToNothingKeepsTheLibrarysFileOut) {
    const fs::path library = root / "resources" / "samples", project = root / "song.kelvane";
    make_wav(library / "own.wav", 1000);
    make_wav(library / "hat.wav", 300);
    fs::create_directories(project / "samples");
    fs::create_symlink(root / "unplugged" / "own.wav", project / "samples" / "own.wav");
    KelvaneSamplerList loaded = load_samples(project.string());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->name, "hat");
    EXPECT_EQ(loaded.brought, std::set<std::string>{"own"});
    EXPECT_FALSE(has(consoles, "loading sample: " + (library / "own.wav").string()));
    EXPECT_TRUE(has(warnings, "sample '" + (project / "samples" / "own.wav").string() + "' is a link to '" +
                                  (root / "unplugged" / "own.wav").string() + "', where nothing is now."));
    free_samplers(loaded);
    EXPECT_TRUE(loaded.brought.empty());
}

TEST_F(MediaFixture, NoSamplesWarningNamesTheLibraryFolder) {
    const std::string folder = resource_file("samples");
    EXPECT_TRUE(load_samples("").empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].substr(warnings[0].find("no .wav")), "no .wav or .mp3 files found in '" + folder + "'");

    warnings.clear();
    EXPECT_TRUE(load_samples((root / "empty.kelvane").string()).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].substr(warnings[0].find("no .wav")),
              "no .wav or .mp3 files found in '" + folder + "' or in the project");
}

TEST_F(MediaFixture, UndecodableFileIsLeftOut) {
    make_wav(root / "resources" / "samples" / "good.wav", 100);
    make_file(root / "resources" / "samples" / "bad.mp3", "not an mp3 at all");
    make_file(root / "resources" / "samples" / "broken.wav", "RIFF");
    KelvaneSamplerList library = load_samples("");
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0]->name, "good");
    const std::string folder = fs::absolute(resource_file("samples")).lexically_normal().string();
    EXPECT_TRUE(has(warnings, "failed to load sample: " + folder + "/bad.mp3"));
    EXPECT_TRUE(has(warnings, "failed to load sample: " + folder + "/broken.wav"));
    free_samplers(library);
}

struct LimitCase {
    const char* label;
    const char* mountinfo;  // "@" stands for the test's folder
    const char* cgroup;
    std::vector<std::pair<std::string, std::string>> files;  // below the test's folder
    uint64_t expected;
};

// A `proc` folder below `root` that shows the case's control groups, which are mounted below `root` too.
fs::path fake_proc(const fs::path& root, const LimitCase& c) {
    const fs::path proc = root / "proc";
    fs::create_directories(proc);
    std::string mountinfo = c.mountinfo;
    for (size_t at = mountinfo.find('@'); at != std::string::npos; at = mountinfo.find('@'))
        mountinfo.replace(at, 1, root.string());
    std::ofstream(proc / "mountinfo") << mountinfo;
    std::ofstream(proc / "cgroup") << c.cgroup;
    for (const auto& [file, text] : c.files) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text << "\n";
    }
    return proc;
}

class ControlGroupLimit : public MediaFixture, public ::testing::WithParamInterface<LimitCase> {};

// The bound on loaded samples is half of what the process may hold: a container or a systemd slice with a
// memory limit holds it to less than the machine has, or a hostile project is decoded until the process is killed.
// The tightest limit on the way up from the process's group counts, in either hierarchy.
TEST_P(ControlGroupLimit, IsTheTightestOnTheWayUp) {
    const LimitCase& c = GetParam();
    EXPECT_EQ(control_group_memory_limit(fake_proc(root, c).string()), c.expected);
}

constexpr uint64_t no_limit = std::numeric_limits<uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Layouts, ControlGroupLimit,
    ::testing::Values(
        LimitCase{"unified_slice_above_the_scope",
                  "30 25 0:26 / @/cg rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n",
                  "0::/user.slice/app.scope\n",
                  {{"cg/user.slice/memory.max", "2147483648"}, {"cg/user.slice/app.scope/memory.max", "max"}},
                  uint64_t(2) << 30},
        LimitCase{"unified_scope_below_a_looser_slice",
                  "30 25 0:26 / @/cg rw - cgroup2 cgroup2 rw\n",
                  "0::/user.slice/app.scope\n",
                  {{"cg/user.slice/memory.max", "4294967296"}, {"cg/user.slice/app.scope/memory.max", "1073741824"}},
                  uint64_t(1) << 30},
        LimitCase{"unified_none_set",
                  "30 25 0:26 / @/cg rw - cgroup2 cgroup2 rw\n",
                  "0::/a\n",
                  {{"cg/memory.max", "max"}, {"cg/a/memory.max", "max"}},
                  no_limit},
        LimitCase{"v1_memory_with_other_controllers",
                  "31 25 0:27 / @/cg/memory rw - cgroup cgroup rw,cpu,memory\n"
                  "32 25 0:28 / @/cg/pids rw - cgroup cgroup rw,pids\n",
                  "7:pids:/job\n4:cpu,memory:/process_api/x\n0::/\n",
                  {{"cg/memory/process_api/x/memory.limit_in_bytes", "9223372036854771712"},
                   {"cg/memory/process_api/memory.limit_in_bytes", "536870912"},
                   {"cg/pids/job/memory.limit_in_bytes", "1"}},
                  uint64_t(512) << 20},
        LimitCase{"mount_shows_the_group_itself",
                  "30 25 0:26 /docker/abc @/cg rw - cgroup2 cgroup2 rw\n",
                  "0::/docker/abc\n",
                  {{"cg/memory.max", "1073741824"}},
                  uint64_t(1) << 30},
        LimitCase{"group_outside_what_the_mount_shows",
                  "30 25 0:26 /a @/cg rw - cgroup2 cgroup2 rw\n",
                  "0::/b/c\n",
                  {{"cg/memory.max", "3221225472"}, {"cg/b/c/memory.max", "1"}},
                  uint64_t(3) << 30},
        LimitCase{"mount_point_with_a_space",
                  "30 25 0:26 / @/c\\040g rw - cgroup2 cgroup2 rw\n",
                  "0::/s\n",
                  {{"c g/s/memory.max", "268435456"}},
                  uint64_t(256) << 20},
        LimitCase{"no_control_groups", "", "", {}, no_limit}),
    [](const auto& info) { return std::string(info.param.label); });

// In a container with 256 MiB (cgroup v2 or v1), the samples may take 128 MiB, a project's speech and its listeners'
// tables 32 MiB each, and each bound's message says whose limit that is a share of; a limit above the machine's
// memory leaves the machine's: half of it for the samples, and for speech and listeners their own caps, or an eighth
// of it on a machine too small for a cap (1 GiB of tables wants more than 8 GiB).
TEST_F(MediaFixture, TheBoundsFollowAContainersLimit) {
    // The figure the program weighs, which a container's /proc/meminfo need not show.
    const uint64_t machine = machine_memory_bytes();
    auto on_the_machine = [&](uint64_t cap) {
        if (machine / 8 >= cap) return "the " + std::to_string(cap >> 20) + " MiB a project may hold";
        return "the " + std::to_string((machine / 8) >> 20) +
               " MiB a project may hold on this machine (an eighth of its memory)";
    };
    struct Case {
        LimitCase layout;
        uint64_t bound;
        std::string text;
        std::string speech, tables;
    };
    const std::string limited =
        "the 128 MiB the samples may take in this process (half of the memory limit of its "
        "control group)";
    const std::string eighth =
        "the 32 MiB a project may hold in this process (an eighth of the memory limit of its "
        "control group)";
    const Case cases[] = {
        {{"v2",
          "30 25 0:26 / @/cg rw - cgroup2 cgroup2 rw\n",
          "0::/docker/c\n",
          {{"cg/docker/c/memory.max", "268435456"}},
          0},
         uint64_t(128) << 20,
         limited,
         eighth,
         eighth},
        {{"v1",
          "36 32 0:33 / @/cg/memory rw - cgroup cgroup rw,memory\n",
          "4:memory:/docker/c\n0::/\n",
          {{"cg/memory/docker/c/memory.limit_in_bytes", "268435456"}},
          0},
         uint64_t(128) << 20,
         limited,
         eighth,
         eighth},
        {{"above the machine",
          "30 25 0:26 / @/cg rw - cgroup2 cgroup2 rw\n",
          "0::/c\n",
          {{"cg/c/memory.max", std::to_string(uint64_t(1) << 60)}},
          0},
         machine / 2,
         "the " + std::to_string((machine / 2) >> 20) +
             " MiB the samples may take on this machine (half of its memory)",
         on_the_machine(uint64_t(512) << 20),
         on_the_machine(uint64_t(1) << 30)},
    };
    const uint64_t speech_before = project_speech_bound, tables_before = project_listener_bound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.label);
        fs::remove_all(root / "cg");
        bool by_control_group = false;
        const uint64_t process = process_memory_bytes(fake_proc(root, c.layout).string(), &by_control_group);
        EXPECT_EQ(process / 2, c.bound);
        const SampleBound set(process / 2, by_control_group);
        EXPECT_EQ(sample_bound_text(), c.text);
        const ProcessMemoryLimit limit(process, by_control_group);
        project_speech_bound = project_memory_bounds(process).speech;
        project_listener_bound = project_memory_bounds(process).listeners;
        EXPECT_EQ(speech_bound_problem(3), "the speech of 3 voices would take more than " + c.speech);
        EXPECT_EQ(listener_bound_problem(4), "the tables of 4 listeners would take more than " + c.tables);
    }
    project_speech_bound = speech_before;
    project_listener_bound = tables_before;
}

// Two windows in one group share its limit: what is left is the limit of a group set above the process's own, less
// what the whole group holds but its clean page cache, which the kernel takes back before it kills (the active and
// inactive file pages, less those dirty or under writeback: v2's "active_file", "inactive_file", "file_dirty" and
// "file_writeback", v1's hierarchical "total_" counts), where that is less than what the process alone would leave; a
// limit above the machine's memory binds nothing. A file read twice sits on the active list, and a container that has
// read its files more than once does not look full for it. The messages say whose memory it is. A group whose usage
// cannot be read is named once, and the process is weighed alone.
TEST_F(MediaFixture, WhatIsLeftWeighsTheWholeGroup) {
    in_a_fresh_process([&] {
        constexpr uint64_t mib = uint64_t(1) << 20;
        const std::string above_the_machine = std::to_string(uint64_t(1) << 60);
        const auto v2 = [&](const std::string& stat) {
            return LimitCase{"v2",
                             "30 25 0:26 / @/cg rw - cgroup2 cgroup2 rw\n",
                             "0::/user.slice/app.scope\n",
                             {{"cg/memory.max", above_the_machine},
                              {"cg/user.slice/memory.max", "2147483648"},
                              {"cg/user.slice/app.scope/memory.max", "max"},
                              {"cg/user.slice/memory.stat", stat}},
                             0};
        };
        const auto v1 = [&](const std::string& stat) {
            return LimitCase{"v1",
                             "36 32 0:33 / @/cg/memory rw - cgroup cgroup rw,memory\n",
                             "4:memory:/docker/c\n0::/\n",
                             {{"cg/memory/memory.limit_in_bytes", "9223372036854771712"},
                              {"cg/memory/docker/memory.limit_in_bytes", "2147483648"},
                              {"cg/memory/docker/c/memory.limit_in_bytes", "9223372036854771712"},
                              {"cg/memory/docker/memory.stat", stat}},
                             0};
        };
        const auto bytes = [](uint64_t m) { return std::to_string(m << 20); };
        struct Case {
            const char* what;
            LimitCase layout;
            std::string usage_file;  // below the test's folder
            uint64_t clean;          // MiB of clean page cache the stat shows
            bool first = false;      // the first of its layout: an unreadable usage is named once in a process
        };
        const Case cases[] = {
            {"v2", v2("anon 1073741824\nactive_file 104857600\ninactive_file 209715200"),
             "cg/user.slice/memory.current", 300, true},
            {"v2, a file read twice",
             v2("anon 1\nactive_file " + bytes(900) + "\ninactive_file " + bytes(100) + "\nfile_dirty " + bytes(30) +
                "\nfile_writeback " + bytes(20) + "\nshmem " + bytes(400)),
             "cg/user.slice/memory.current", 950},
            {"v2, all of it dirty",
             v2("active_file " + bytes(10) + "\ninactive_file " + bytes(10) + "\nfile_dirty " + bytes(30) +
                "\nfile_writeback " + bytes(5)),
             "cg/user.slice/memory.current", 0},
            {"v1", v1("active_file 5\ninactive_file 0\ntotal_active_file 0\ntotal_inactive_file 209715200"),
             "cg/memory/docker/memory.usage_in_bytes", 200, true},
            {"v1, a file read twice",
             v1("active_file 1\ninactive_file 2\ndirty 3\ntotal_cache " + bytes(1200) + "\ntotal_active_file " +
                bytes(1000) + "\ntotal_inactive_file " + bytes(10) + "\ntotal_dirty " + bytes(8) +
                "\ntotal_writeback " + bytes(2)),
             "cg/memory/docker/memory.usage_in_bytes", 1000},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fs::remove_all(root / "cg");
            const fs::path proc = fake_proc(root, c.layout);
            const fs::path usage = root / c.usage_file;
            const std::vector<MemoryGroup> groups = binding_memory_groups(proc.string());
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(groups[0].folder, usage.parent_path().string());
            EXPECT_EQ(groups[0].limit, 2048 * mib);
            // The process alone could take a GiB more.
            const ProcessMemoryLimit limit(resident_bytes() + memory_headroom_bytes + 1024 * mib, true, groups);
            struct Usage {
                uint64_t held;
                bool by_group;
            };
            for (const Usage& u : {Usage{1336 * mib, true}, Usage{312 * mib, false}}) {
                std::ofstream(usage) << u.held + c.clean * mib << "\n";
                uint64_t held = 0;
                ASSERT_TRUE(memory_group_held(groups[0], held));
                EXPECT_EQ(held, u.held);
                const MemoryLeft left = memory_left_now();
                EXPECT_EQ(left.by_group_usage, u.by_group);
                if (!u.by_group) {
                    EXPECT_GT(left.bytes, 1000 * mib);
                    continue;
                }
                EXPECT_EQ(left.bytes, 2048 * mib - held - memory_headroom_bytes);
                const std::string problem = memory_left_problem(1024 * mib);
                EXPECT_TRUE(
                    problem.ends_with("; with the other processes of its control group, 1336 MiB of the 2048 MiB "
                                      "the group's memory limit lets them hold"))
                    << problem;
            }
            // A sample decoded beside a group that leaves 8 MiB is left out, and the warning says whose memory it is.
            std::ofstream(usage) << (2048 * mib - memory_headroom_bytes - 8 * mib + c.clean * mib) << "\n";
            make_wav_declaring(root / "resources" / "samples" / "pad.wav", 44100, 3 << 20);
            KelvaneSamplerList loaded = load_samples("");
            EXPECT_TRUE(loaded.empty());
            EXPECT_TRUE(loaded.did_not_fit.contains("pad"));
            EXPECT_TRUE(has(warnings,
                            "/pad.wav' does not fit beside what its control group holds: decoding it would take "
                            "more than the 8 MiB left of the 2048 MiB its control group may hold (the group "
                            "holds 2008 MiB, this process "))
                << (warnings.empty() ? "" : warnings.back());
            free_samplers(loaded);
            fs::remove(root / "resources" / "samples" / "pad.wav");
            if (!c.first) continue;
            // Unreadable, it is named once.
            fs::remove(usage);
            warnings.clear();
            EXPECT_FALSE(memory_left_now().by_group_usage);
            EXPECT_FALSE(memory_left_now().by_group_usage);
            EXPECT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(has(warnings, "could not read what the control group '" + usage.parent_path().string() +
                                          "' holds: '" + usage.string() +
                                          "': No such file or directory. weighing what this process holds alone."));
        }
    });
}

// An offline render has no device: its samples follow the render's rate, once, at load time.
TEST_F(MediaFixture, OfflineRenderResamplesToItsRate) {
    make_wav(root / "resources" / "samples" / "tone.wav", 4410, 44100);
    benchmark.offline = true;
    audio_sample_rate = 48000;
    KelvaneSamplerList library = load_samples("");
    benchmark.offline = false;
    audio_sample_rate = -1;
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0]->sample_rate, 48000.0f);
    EXPECT_NEAR(library[0]->length, 4800, 2);
    EXPECT_EQ(library[0]->name, "tone");
    free_samplers(library);
}

// Samples loaded in a row share one working memory: each one after the first asks the allocator for little
// more than its player keeps, not for its file's bytes and its decoded frames afresh. Fresh pages for those,
// taken and given back sample after sample, made opening resampled samples cost twice the time.
TEST_F(MediaFixture, SamplesLoadedInARowShareTheirWorkingMemory) {
    constexpr int frames = 44100;
    const fs::path library = root / "resources" / "samples";
    benchmark.offline = true;
    audio_sample_rate = 48000;
    // What loading the library asks of the allocator beyond what its players keep, and how many it loads.
    auto working_memory = [] {
        KelvaneSamplerList loaded;
        unsigned long long asked = 0;
        {
            kelvane_test::AllocationScope scope;
            loaded = load_samples("");
            asked = scope.bytes();
        }
        unsigned long long kept = 0;
        for (const auto* sampler : loaded) kept += static_cast<unsigned long long>(sampler->length) * sizeof(float);
        const size_t count = loaded.size();
        free_samplers(loaded);
        return std::pair{asked - kept, count};
    };
    make_wav(library / "s0.wav", frames);
    const auto [one, loaded_one] = working_memory();
    for (int i = 1; i < 8; ++i) make_wav(library / ("s" + std::to_string(i) + ".wav"), frames, 44100, 220 + 20 * i);
    const auto [eight, loaded_eight] = working_memory();
    benchmark.offline = false;
    audio_sample_rate = -1;
    ASSERT_EQ(loaded_one, 1u);
    ASSERT_EQ(loaded_eight, 8u);
    // A 16-bit file's bytes and its frames as decoded.
    const unsigned long long fresh = 2 * frames + 44 + frames * sizeof(float);
    EXPECT_LT((eight - one) / 7, fresh / 2) << "one sample: " << one << " bytes, eight: " << eight;
}

// A file declaring a rate audio files do not use is left out with a warning naming it, in the window
// (no resampling without a device) and offline (resampled to the render's rate) alike.
TEST_F(MediaFixture, SamplesAtRatesAudioFilesDoNotUseAreLeftOut) {
    const fs::path library = root / "resources" / "samples";
    const fs::path project = root / "song.kelvane";
    make_wav(library / "good.wav", 100);
    make_wav_declaring(library / "one.wav", 1);
    make_wav_declaring(project / "samples" / "low.wav", 3000);
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "window");
        benchmark.offline = offline;
        audio_sample_rate = offline ? 48000 : -1;
        warnings.clear();
        KelvaneSamplerList loaded = load_samples(project.string());
        benchmark.offline = false;
        audio_sample_rate = -1;
        std::vector<std::string> names;
        for (const auto* sampler : loaded) names.push_back(sampler->name);
        EXPECT_EQ(names, std::vector<std::string>{"good"});
        for (const auto& [file, rate] :
             {std::pair{library / "one.wav", 1}, std::pair{project / "samples" / "low.wav", 3000}}) {
            const std::string path = fs::absolute(file).lexically_normal().string();
            EXPECT_TRUE(has(warnings, "loadSample(): refused '" + path + "': a sample rate of " + std::to_string(rate) +
                                          " Hz is outside the 4000 to 384000 Hz audio files use"));
            EXPECT_TRUE(has(warnings, "failed to load sample: " + path));
        }
        free_samplers(loaded);
    }
}

struct BoundCase {
    const char* label;
    std::vector<std::pair<std::string, int>> project, library;  // sample name and frames
    std::vector<std::string> loaded;                            // in name order
    std::vector<std::string> left_out;                          // "project/<name>" or "library/<name>"
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.label; }

class SampleBoundLoad : public MediaFixture, public ::testing::WithParamInterface<BoundCase> {};

// The bound weighs the library's samples with the project's; what the project brings is tried first, then the
// library's samples it does not replace. With the bound lowered to 4000 bytes (1000 frames) beyond the working memory
// of a load, each sample that would take the samples past it is refused by its header, left out with a warning naming
// it, and loading goes on with the next: the bound never turns a project away, and never lets the library's file of a
// name stand in for the project's own.
TEST_P(SampleBoundLoad, LeavesOutWhatDoesNotFitAndGoesOn) {
    const BoundCase& c = GetParam();
    const fs::path project = root / "p.kelvane";
    const std::map<std::string, fs::path> folders = {{"project", project / "samples"},
                                                     {"library", root / "resources" / "samples"}};
    for (const auto& [name, frames] : c.project) make_wav(folders.at("project") / (name + ".wav"), frames);
    for (const auto& [name, frames] : c.library) make_wav(folders.at("library") / (name + ".wav"), frames);
    const SampleBound bound(4000 + ostrel::sample_load_working_bytes);
    KelvaneSamplerList loaded = load_samples(c.project.empty() ? "" : project.string());
    std::vector<std::string> names;
    for (const auto* sampler : loaded) names.push_back(sampler->name);
    EXPECT_EQ(names, c.loaded);
    std::vector<std::string> refused;
    for (const auto& [folder, path] : folders) {
        if (!fs::is_directory(path)) continue;
        for (const auto& entry : fs::directory_iterator(path)) {
            const std::string file = fs::absolute(entry.path()).lexically_normal().string();
            if (has(warnings, "sample '" + file + "' does not fit: the samples would take more than " +
                                  sample_bound_text() + ". it is not loaded."))
                refused.push_back(folder + "/" + entry.path().stem().string());
        }
    }
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, c.left_out);
    // A library file whose name the project brought is not even read.
    for (const auto& [name, frames] : c.library) {
        const bool brought =
            std::any_of(c.project.begin(), c.project.end(), [&](const auto& p) { return p.first == name; });
        EXPECT_EQ(has(consoles, "loading sample: " + (folders.at("library") / (name + ".wav")).string()), !brought)
            << name;
    }
    free_samplers(loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SampleBoundLoad,
    ::testing::Values(
        BoundCase{
            "a_library_sample_larger_than_the_bound", {}, {{"big", 2000}, {"small", 300}}, {"small"}, {"library/big"}},
        BoundCase{"the_projects_own_past_the_bound",
                  {{"a", 600}, {"b", 600}, {"c", 100}},
                  {{"small", 250}},
                  {"a", "c", "small"},
                  {"project/b"}},
        // The project's own fit alone; the library's loaded beside them pass the bound.
        BoundCase{"the_librarys_samples_count_too", {{"a", 600}}, {{"x", 300}, {"y", 300}}, {"a", "x"}, {"library/y"}},
        BoundCase{"the_librarys_file_never_stands_in_for_the_projects_own",
                  {{"kick", 2000}},
                  {{"hat", 100}, {"kick", 100}},
                  {"hat"},
                  {"project/kick"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A reload past the bound loads what fits, leaves out the rest and names what the scene plays of it, as an open
// does: for memory, its file being there, apart from what no folder holds; the generators move to what was loaded.
TEST_F(MediaFixture, AReloadPastTheBoundLoadsWhatFitsAndNamesTheRest) {
    const fs::path project = root / "p.kelvane";
    make_wav(root / "resources" / "samples" / "small.wav", 300);
    kelvane_samplers = load_samples("");
    auto* a = new KelvaneGeneratorSampler(nullptr, "a", 44100);
    auto* b = new KelvaneGeneratorSampler(nullptr, "b", 44100);
    root_room.generators = {a, b, new KelvaneGeneratorSampler(nullptr, "bell", 44100)};
    make_wav(project / "samples" / "a.wav", 600);
    make_wav(project / "samples" / "b.wav", 600);
    const SampleBound bound(4000 + ostrel::sample_load_working_bytes);
    project_path = fs::absolute(project).lexically_normal().string();
    reload_samples();
    project_path.clear();
    EXPECT_EQ(osd_console_lines.back(), "RELOAD SAMPLES. SAMPLE 'b' DOES NOT FIT. SAMPLE 'bell' MISSING");
    EXPECT_EQ(get_sample_names(), (std::vector<std::string>{"a", "small"}));
    ASSERT_NE(a->sampler, nullptr);
    EXPECT_EQ(a->sampler->length, 600);
    EXPECT_EQ(b->sampler, nullptr);
    EXPECT_TRUE(has(warnings, "sample '" + (project / "samples" / "b.wav").string() + "' does not fit"));
    EXPECT_TRUE(has(warnings, "sample 'b' does not fit: its file is there, but it is not loaded"));
    EXPECT_FALSE(has(warnings, "sample 'b' is missing"));
    EXPECT_TRUE(has(warnings, "sample 'bell' is missing: looked for in"));
    root_room.clear();
    free_samplers(kelvane_samplers);
    osd_console_lines.clear();
}

TEST_F(MediaFixture, ClonesShareTheBufferAndOutliveTheLibrary) {
    make_wav(root / "resources" / "samples" / "a.wav", 500);
    make_wav(root / "resources" / "samples" / "b.wav", 700);
    KelvaneSamplerList library = load_samples("");
    ASSERT_EQ(library.size(), 2u);
    library[1]->amplitude = 0.2f;
    library[1]->playing = true;

    std::unique_ptr<ostrel::SamplerT<float>> clone(clone_sampler_in_range(library.cbegin(), library.cend(), "b"));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->buffer.get(), library[1]->buffer.get());
    EXPECT_EQ(clone->length, 700);
    EXPECT_EQ(clone->name, "b");
    EXPECT_EQ(clone->sample_rate, library[1]->sample_rate);
    EXPECT_EQ(clone->amplitude, 1.0f);
    EXPECT_FALSE(clone->playing);
    EXPECT_TRUE(clone->listeners.empty());
    EXPECT_EQ(clone_sampler_in_range(library.cbegin(), library.cend(), "B"), nullptr);
    EXPECT_EQ(clone_sampler_in_range(library.cbegin(), library.cbegin() + 1, "b"), nullptr);

    const float first = clone->buffer[10];
    free_samplers(library);
    EXPECT_EQ(clone->buffer[10], first);
}

TEST_F(MediaFixture, HooksExposeTheLiveLibrary) {
    make_wav(root / "resources" / "samples" / "hat.wav", 100);
    make_wav(root / "resources" / "samples" / "bass.wav", 100);
    kelvane_samplers = load_samples("");
    install_sample_library_hooks();
    EXPECT_EQ(sample_names(), (std::vector<std::string>{"bass", "hat"}));
    EXPECT_EQ(KelvaneGeneratorSampler::library_sample_names(), (std::vector<std::string>{"bass", "hat"}));
    std::unique_ptr<ostrel::SamplerT<float>> clone(KelvaneGeneratorSampler::library_clone_sampler("hat"));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->buffer.get(), kelvane_samplers[1]->buffer.get());
    free_samplers(kelvane_samplers);
}

// Reload: generators move to the new buffers, the one whose sample is gone falls silent, speech
// voices keep their own sample, and the changes are listed.
TEST_F(MediaFixture, ReloadRepointsGeneratorsAndListsChanges) {
    const fs::path samples = root / "resources" / "samples";
    make_wav(samples / "kick.wav", 4000);
    make_wav(samples / "hat.wav", 4000);
    kelvane_samplers = load_samples("");
    ASSERT_EQ(kelvane_samplers.size(), 2u);

    auto* kick =
        new KelvaneGeneratorSampler(std::unique_ptr<ostrel::SamplerT<float>>(clone_sampler_by_name("kick")), "", 44100);
    auto* hat =
        new KelvaneGeneratorSampler(std::unique_ptr<ostrel::SamplerT<float>>(clone_sampler_by_name("hat")), "", 44100);
    auto* voice = new KelvaneGeneratorSAM(44100);
    root_room.generators = {kick, hat, voice};
    const ostrel::SamplerT<float>* voice_player = voice->sampler.get();
    for (int i = 0; i < 50; ++i) kick->process();
    EXPECT_EQ(collect_sampler_generators(), (std::vector<KelvaneGeneratorSampler*>{kick, hat}));

    fs::remove(samples / "kick.wav");
    make_wav(samples / "snare.wav", 4000);
    make_wav(samples / "hat.wav", 3000);
    consoles.clear();
    reload_samples();

    EXPECT_EQ(get_sample_names(), (std::vector<std::string>{"hat", "snare"}));
    EXPECT_EQ(kick->sampler, nullptr);
    EXPECT_EQ(kick->sample_name, "kick");
    EXPECT_EQ(kick->output(), 0.0f);
    kick->process();
    EXPECT_EQ(kick->output(), 0.0f);
    ASSERT_NE(hat->sampler, nullptr);
    EXPECT_EQ(hat->sampler->buffer.get(), kelvane_samplers[0]->buffer.get());
    EXPECT_EQ(hat->sampler->length, 3000);
    EXPECT_EQ(hat->sampler->amplitude, 0.7f);
    EXPECT_TRUE(hat->sampler->playing);  // continuous generators loop at once
    EXPECT_EQ(voice->sampler.get(), voice_player);

    std::vector<std::string> listed;
    for (const auto& line : consoles) {
        for (const char* mark : {"~ ", "+ ", "- "}) {
            const size_t at = line.find(mark);
            if (at != std::string::npos && line.size() - at <= 8) listed.push_back(line.substr(at));
        }
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"~ hat", "- kick", "+ snare"}));
    EXPECT_EQ(osd_console_lines.back(), "RELOAD SAMPLES. SAMPLE 'kick' MISSING");

    // A new player for the missing name brings the generator back.
    kick->replace_sampler(clone_sampler_by_name("snare"));
    ASSERT_NE(kick->sampler, nullptr);
    EXPECT_TRUE(kick->sampler->playing);
    EXPECT_EQ(kick->sampler->listeners, std::vector<ostrel::SamplerListener*>{kick});

    root_room.clear();
    free_samplers(kelvane_samplers);
}

// A reload decodes only the samples whose files changed: one that is the same file as before, of the same size and
// times, at the same rate, keeps its buffer (the generators playing it share it still), while a file rewritten in
// place, another file put in its place, or a new rate asked for is decoded anew.
TEST_F(MediaFixture, AReloadSharesTheBuffersOfFilesThatDidNotChange) {
    const fs::path samples = root / "resources" / "samples";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<std::string> decoded;  // the samples whose buffers are new
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {}},
        {"kick rewritten in place, the same size", [&] { make_wav(samples / "kick.wav", 4000, 44100, 880); }, {"kick"}},
        {"another file put in kick's place",
         [&] {
             make_wav(root / "other.wav", 4000, 44100, 660);
             fs::rename(root / "other.wav", samples / "kick.wav");
         },
         {"kick"}},
        {"the render's rate changed", [] { audio_sample_rate = 48000; }, {"hat", "kick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        benchmark.offline = true;
        audio_sample_rate = 44100;
        make_wav(samples / "kick.wav", 4000);
        make_wav(samples / "hat.wav", 3000);
        kelvane_samplers = load_samples("");
        ASSERT_EQ(kelvane_samplers.size(), 2u);
        std::map<std::string, const float*> buffers;
        std::map<std::string, std::vector<float>> frames;
        for (const ostrel::SamplerT<float>* s : kelvane_samplers) {
            buffers[s->name] = s->buffer.get();
            frames[s->name].assign(s->buffer.get(), s->buffer.get() + s->length);
        }
        auto* generator = new KelvaneGeneratorSampler(
            std::unique_ptr<ostrel::SamplerT<float>>(clone_sampler_by_name("kick")), "", 44100);
        root_room.generators = {generator};
        c.change();
        consoles.clear();
        reload_samples();
        ASSERT_EQ(get_sample_names(), (std::vector<std::string>{"hat", "kick"}));
        for (const ostrel::SamplerT<float>* s : kelvane_samplers) {
            SCOPED_TRACE(s->name);
            const bool decoded = c.decoded.contains(s->name);
            EXPECT_EQ(s->buffer.get() != buffers[s->name], decoded);
            EXPECT_EQ(has(consoles, "loading sample: " + (samples / (s->name + ".wav")).string()), decoded);
            // A file changed in place is never taken for the one before.
            if (decoded) {
                EXPECT_NE(std::vector<float>(s->buffer.get(), s->buffer.get() + s->length), frames[s->name]);
            }
        }
        ASSERT_NE(generator->sampler, nullptr);
        EXPECT_EQ(generator->sampler->buffer.get(), kelvane_samplers[1]->buffer.get());
        EXPECT_EQ(osd_console_lines.back(), "RELOAD SAMPLES");
        root_room.clear();
        free_samplers(kelvane_samplers);
    }
    benchmark.offline = false;
    audio_sample_rate = -1;
}

// Where a file's times cannot tell a change (its file system gives its change time as its modification time in whole
// seconds, as exfat-fuse does), a reload shares a buffer only while the file holds the bytes its decoding read: a file
// rewritten in place with its old size and times is decoded anew, one left as it was keeps its buffer. A buffer cut
// short is never shared: once its file reads whole, the reload decodes it whole and names it no more.
TEST_F(MediaFixture, AReloadSharesOnlyABufferOfTheBytesTheFileHolds) {
    const fs::path drive = root / "drive";
    const fs::path samples = root / "resources" / "samples";
    struct Case {
        const char* what;
        double share;
        const char* flags;
        bool rewritten;  // in place, its size and times kept
        bool shared;
        std::string row;
    };
    const Case cases[] = {
        {"whole-second times, left as it was", 1.0, "whole-seconds", false, true, "RELOAD SAMPLES"},
        {"whole-second times, rewritten in place", 1.0, "whole-seconds", true, false, "RELOAD SAMPLES"},
        {"answering short at first, whole after", 0.5, "once", false, false, "RELOAD SAMPLES"},
    };
    benchmark.offline = true;
    audio_sample_rate = 44100;
    make_wav(root / "other.wav", 4000, 44100, 880);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_wav(drive / "kick.wav", 4000);
        const ShortReadsMount mount(drive, samples, c.share, ".wav", c.flags);
        if (!mount.refused.empty()) GTEST_SKIP() << mount.refused;
        kelvane_samplers = load_samples("");
        ASSERT_EQ(get_sample_names(), std::vector<std::string>{"kick"});
        const float* before = kelvane_samplers[0]->buffer.get();
        if (c.rewritten) {
            struct stat was {};
            ASSERT_EQ(::stat((drive / "kick.wav").c_str(), &was), 0);
            std::ofstream(drive / "kick.wav", std::ios::in | std::ios::out | std::ios::binary)
                << std::ifstream(root / "other.wav", std::ios::binary).rdbuf();
            const timespec times[2] = {was.st_atim, was.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, (drive / "kick.wav").c_str(), times, 0), 0);
        }
        reload_samples();
        EXPECT_EQ(osd_console_lines.back(), c.row);
        ASSERT_EQ(kelvane_samplers.size(), 1u);
        const ostrel::SamplerT<float>& kick = *kelvane_samplers[0];
        EXPECT_EQ(kick.buffer.get() == before, c.shared);
        // What plays is what the file holds now.
        const std::unique_ptr<ostrel::SamplerT<float>> now(ostrel::loadSample((drive / "kick.wav").string(), false));
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(std::vector<float>(kick.buffer.get(), kick.buffer.get() + kick.length),
                  std::vector<float>(now->buffer.get(), now->buffer.get() + now->length));
        free_samplers(kelvane_samplers);
    }
    benchmark.offline = false;
    audio_sample_rate = -1;
}

// A reload holds at its peak what it decodes anew beside what the process held, and no more: with the files
// unchanged it decodes nothing; with one rewritten, that one; with all rewritten in a process that may hold less
// than the old samples and the new together, what fits beside the old ones, then the rest once the old ones are
// freed, so that it plays what a fresh start would; where even then they do not fit, they are left out and named
// for it. The process stays within what it may hold.
TEST_F(MediaFixture, AReloadHoldsWhatItDecodesAnewAndNoMore) {
    const fs::path samples = root / "resources" / "samples";
    constexpr int frames = 1 << 20;
    constexpr uint64_t sample_bytes = uint64_t(frames) * sizeof(float);
    constexpr int64_t signed_bytes = int64_t(sample_bytes);
    struct Case {
        const char* what;
        std::vector<std::string> rewritten;
        int64_t room;    // what the process may hold past what it holds before the reload (0: no limit)
        uint64_t peak;   // at most, besides the working memory of a load
        uint64_t freed;  // the old buffers let go
        std::string row;
    };
    const Case cases[] = {
        {"nothing changed", {}, 0, 0, 0, "RELOAD SAMPLES"},
        {"one rewritten", {"b"}, 0, sample_bytes, sample_bytes, "RELOAD SAMPLES"},
        {"all rewritten, room for one and a half",
         {"a", "b", "c"},
         signed_bytes * 3 / 2,
         sample_bytes,
         sample_bytes * 3,
         "RELOAD SAMPLES"},
        {"all rewritten, room for half of one once the old ones are freed",
         {"a", "b", "c"},
         -signed_bytes * 5 / 2,
         0,
         sample_bytes * 3,
         "RELOAD SAMPLES. SAMPLES 'a' AND 2 MORE DOES NOT FIT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__SANITIZE_THREAD__)
        // Freed, the old samples give back their shadow too, several times what is left here.
        if (c.room < 0) continue;
#endif
        const kelvane_test::ChildPeak peak = kelvane_test::peak_in_child(
            [&] {
                for (const char* name : {"a", "b", "c"}) make_wav(samples / (std::string(name) + ".wav"), frames);
                kelvane_samplers = load_samples("");
                for (const char* name : {"a", "b", "c"})
                    root_room.generators.push_back(new KelvaneGeneratorSampler(nullptr, name, 44100));
                for (const std::string& name : c.rewritten) make_wav(samples / (name + ".wav"), frames, 44100, 880);
            },
            [&] {
                std::optional<ProcessMemoryLimit> limit;
                if (c.room != 0) limit.emplace(resident_bytes() + memory_headroom_bytes + uint64_t(c.room));
                reload_samples();
                return osd_console_lines.back();
            });
        ASSERT_GE(peak.bytes, 0);
        EXPECT_EQ(peak.said, c.row);
        const uint64_t held = c.peak + ostrel::sample_load_working_bytes;
        EXPECT_LE(static_cast<uint64_t>(peak.bytes),
                  held + (uint64_t(3) << 20) + kelvane_test::sanitizer_bytes(held, c.freed));
    }
}

// A generator of a case: "voice" a speech voice, "room/<name>" a room generator holding a sampler of
// <name>, anything else a sampler of that name.
KelvaneEntity* make_generator(const std::string& what) {
    if (what == "voice") return new KelvaneGeneratorSAM(44100);
    if (what.rfind("room/", 0) == 0) {
        auto* room = new KelvaneGeneratorRoom(44100);
        room->room.generators = {make_generator(what.substr(5))};
        return room;
    }
    return new KelvaneGeneratorSampler(nullptr, what, 44100);
}

// After a reload the row names the samples that samplers play but neither the project nor the library
// holds, and the log says once per sample where it was looked for.
TEST_F(MediaFixture, ReloadNamesTheSamplesNoFolderHolds) {
    const fs::path project = root / "song.kelvane";
    make_wav(root / "resources" / "samples" / "amp.wav", 1000);
    make_wav(project / "samples" / "alto.wav", 1000);
    project_path = project.string();
    for (const MissingSampleCase& c : missing_sample_cases()) {
        SCOPED_TRACE(c.what);
        for (const std::string& g : c.generators) root_room.generators.push_back(make_generator(g));
        osd_console_lines.clear();
        warnings.clear();
        reload_samples();
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  std::vector<std::string>{"RELOAD SAMPLES" + c.after});
        EXPECT_EQ(missing_sample_lines(warnings),
                  expected_missing_lines(c.missing, (project / "samples").string(), resource_file("samples")));
        root_room.clear();
    }
    free_samplers(kelvane_samplers);
}

// Without a project only the library is looked in.
TEST_F(MediaFixture, ReloadWithoutAProjectLooksInTheLibraryAlone) {
    make_wav(root / "resources" / "samples" / "amp.wav", 1000);
    root_room.generators = {new KelvaneGeneratorSampler(nullptr, "bell", 44100)};
    reload_samples();
    EXPECT_EQ(osd_console_lines.back(), "RELOAD SAMPLES. SAMPLE 'bell' MISSING");
    EXPECT_TRUE(has(warnings, "sample 'bell' is missing: looked for in '" + resource_file("samples") + "'"));
    EXPECT_FALSE(has(warnings, "' and '"));
    root_room.clear();
    free_samplers(kelvane_samplers);
}

// A reload that cannot read the library (a vanished folder, a file in its place, a link loop, a listing that breaks
// off partway) or the open project's samples (a file in their place, a link to an unplugged drive) keeps the samples
// loaded before, and the message row says which: the library's files never take the place of the project's own
// unsaid.
TEST_F(MediaFixture, ReloadThatCannotReadTheSamplesChangesNothing) {
    const fs::path samples = root / "resources" / "samples";
    const fs::path project = root / "song.kelvane";
    std::optional<ShortReadsMount> mount;
    const std::string library_row = "RELOAD FAILED. NOTHING CHANGES";
    const std::string project_row = "RELOAD FAILED. PROJECT SAMPLES UNREACHABLE";
    struct Case {
        const char* what;
        std::function<fs::path()> spoil;  // the folder that cannot be read
        const std::string& row;
        std::string reason;
    };
    const auto in_project = [&](const std::function<void()>& spoil) {
        return [&, spoil] {
            make_wav(samples / "kick.wav", 1000);
            project_path = project.string();
            fs::create_directories(project);
            spoil();
            return project / "samples";
        };
    };
    const Case cases[] = {
        {"vanished library", [&] { return samples; }, library_row, ""},
        {"a file in the library's place",
         [&] {
             make_file(samples);
             return samples;
         },
         library_row, ""},
        {"a link loop",
         [&] {
             fs::create_symlink(samples, samples);
             return samples;
         },
         library_row, ""},
        {"a library listing that breaks off",
         [&] {
             make_wav(root / "drive" / "a.wav", 100);
             make_wav(root / "drive" / "kick.wav", 1000);
             mount.emplace(root / "drive", samples, 1.0, ".wav", std::vector<std::string>{"listing:/:1:EIO"});
             return samples;
         },
         library_row, "its listing broke off: Input/output error"},
        {"a file in the place of the project's samples", in_project([&] { make_file(project / "samples"); }),
         project_row, ""},
        {"the project's samples a link to an unplugged drive",
         in_project([&] { fs::create_symlink("/media/unplugged/song-samples", project / "samples"); }), project_row,
         "it is a link to '/media/unplugged/song-samples', where nothing is now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_wav(samples / "kick.wav", 1000);
        kelvane_samplers = load_samples("");
        auto* kick = new KelvaneGeneratorSampler(
            std::unique_ptr<ostrel::SamplerT<float>>(clone_sampler_by_name("kick")), "", 44100);
        root_room.generators = {kick};
        fs::remove_all(samples);
        const fs::path folder = c.spoil();
        if (mount && !mount->refused.empty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << mount->refused << "\n";
        } else {
            warnings.clear();
            reload_samples();
            EXPECT_EQ(osd_console_lines.back(), c.row);
            EXPECT_TRUE(has(warnings, "could not read the samples in '" + folder.string() + "': " + c.reason));
            EXPECT_TRUE(has(warnings, ". nothing changes."));
            EXPECT_EQ(get_sample_names(), std::vector<std::string>{"kick"});
            ASSERT_NE(kick->sampler, nullptr);
            EXPECT_EQ(kick->sampler->buffer.get(), kelvane_samplers[0]->buffer.get());
        }
        root_room.clear();
        free_samplers(kelvane_samplers);
        mount.reset();
        fs::remove_all(samples);
        fs::remove_all(project);
        project_path.clear();
    }
}

// Whether any line holds a raw control character (C0 or DEL), which a terminal would act on.
bool has_raw_control(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
        }
    }
    return false;
}

// A project file naming samples no folder holds, with terminal escapes (clear screen, bell), a newline and
// a million characters: the row shortens and escapes the first name and keeps the verdict; the console
// names every one whole, escaped.
TEST_F(MediaFixture, OpeningAProjectWithUnreadableSampleNames) {
    const std::string million = "start-" + std::string(999990, 'o') + "-end";
    struct Name {
        std::string json;   // as the project file writes it
        std::string shown;  // on the console
    };
    const Name escapes{"bell\\u001b[2J\\u0007", "bell\\x1B[2J\\x07"};
    const Name newline{"two\\nlines", "two\\x0Alines"};
    const Name long_name{million, million};
    struct Case {
        const char* what;
        std::vector<Name> names;  // in name order
        std::string row;
    };
    const Case cases[] = {
        {"terminal escapes", {escapes}, "OPENED. SAMPLE 'bell\\x1B[2J\\x07' MISSING"},
        {"a newline", {newline}, "OPENED. SAMPLE 'two\\x0Alines' MISSING"},
        {"a million characters", {long_name}, "OPENED. SAMPLE 'start-oo\u2026ooooo-end' MISSING"},
        {"all three", {escapes, long_name, newline}, "OPENED. SAMPLES 'bell\\x1B[2J\\x07' AND 2 MORE MISSING"},
    };
    const fs::path project = root / "names.kelvane";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string generators;
        std::vector<std::string> shown;
        for (const Name& name : c.names) {
            generators += std::string(generators.empty() ? "" : ", ") +
                          R"({"type": "generator_sampler", "sample_name": ")" + name.json + "\"}";
            shown.push_back(name.shown);
        }
        make_file(project / "project.json", R"({"version": 4, "generators": [)" + generators + "]}");
        consoles.clear();
        warnings.clear();
        osd_console_lines.clear();
        ASSERT_TRUE(open_project(project.string()));
        // The panel escapes the notice as it shows it.
        ASSERT_EQ(osd_console_lines.size(), 1u);
        EXPECT_EQ(escaped_control_characters(osd_console_lines.front()), c.row);
        EXPECT_EQ(missing_sample_lines(warnings),
                  expected_missing_lines(shown, (project / "samples").string(), resource_file("samples")));
        for (const std::string& name : shown) {
            EXPECT_TRUE(has(warnings, "sample '" + name + "' not found. generator is loaded but stays silent."));
        }
        EXPECT_FALSE(has_raw_control(consoles));
        EXPECT_FALSE(has_raw_control(warnings));
        root_room.clear();
        free_samplers(kelvane_samplers);
    }
    osd_console_lines.clear();
    global_settings = KelvaneGlobalSettings{};
    KelvaneEntity::id_counter = 1;
}

// Sample files may carry control characters in their names too: loading and reloading print them escaped.
TEST_F(MediaFixture, SampleFileNamesReachTheConsoleEscaped) {
    const fs::path samples = root / "resources" / "samples";
    make_wav(samples / "ki\x1b[2Jck\n.wav", 1000);
    kelvane_samplers = load_samples("");
    ASSERT_EQ(get_sample_names(), std::vector<std::string>{"ki\x1b[2Jck\n"});
    EXPECT_TRUE(has(consoles, "loading sample: " + (samples / "ki\\x1B[2Jck\\x0A.wav").string()));
    consoles.clear();
    reload_samples();
    EXPECT_TRUE(has(consoles, "~ ki\\x1B[2Jck\\x0A"));
    EXPECT_FALSE(has_raw_control(consoles));
    free_samplers(kelvane_samplers);
    osd_console_lines.clear();
}

TEST_F(MediaFixture, TriggeredGeneratorWaitsAfterReplace) {
    make_wav(root / "resources" / "samples" / "kick.wav", 1000);
    kelvane_samplers = load_samples("");
    KelvaneGeneratorSampler generator(nullptr, "kick", 44100);
    generator.playback = TRIGGERED;
    generator.replace_sampler(clone_sampler_by_name("kick"));
    ASSERT_NE(generator.sampler, nullptr);
    EXPECT_FALSE(generator.sampler->playing);
    generator.replace_sampler(nullptr);
    EXPECT_EQ(generator.sampler, nullptr);
    free_samplers(kelvane_samplers);
}

}  // namespace
