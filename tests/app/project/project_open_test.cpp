// Opening projects: which paths name a project, the exchange of the live scene and library, the
// project identity, and failures that must leave the running state alone.
#include "app/project/project_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "app/editing/undo.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener.h"
#include "app/entities/listener_stereo.h"
#include "app/media/recorder.h"
#include "app/project/project_new.h"
#include "app/project/project_save.h"
#include "app/project/project_state.h"
#include "app/project/whole_copies.h"
#include "app/scene/scene_bounds.h"
#include "app/shell/benchmark.h"
#include "app/shell/command_line.h"
#include "app/shell/offline_render.h"
#include "framework/audio/sample_loading.h"
#include "framework/platform/file_dialogs.h"
#include "framework/platform/sdl_calls.h"
#include "project_test_support.h"
#include "tests/support/bytes_read.h"
#include "tests/support/child_peak.h"
#include "tests/support/missing_samples.h"
#include "tests/support/sample_bound.h"
#include "tests/support/short_reads_mount.h"

namespace {

const char* const three_generators = R"({"version": 4, "id_counter": 31,
    "global": {"bpm": 90, "sample": "kick"},
    "view": {"pan": {"x": 10, "y": 20}, "scale": 2, "play": false},
    "generators": [{"type": "generator_oscillator", "id": 3},
                   {"type": "generator_sampler", "id": 5, "sample_name": "kick"},
                   {"type": "generator_sam", "id": 8, "text": "hello"}],
    "listeners": [{"type": "listener", "id": 9}]})";

class ProjectOpen : public ProjectTest {
protected:
    void TearDown() override {
        project_hooks = {};
        benchmark.offline = false;
        audio_sample_rate = -1;
        ProjectTest::TearDown();
    }

    // Saves the open project in place: the row names the sample `name` not saved, and the console says `why`,
    // never "File exists".
    void expect_saved_without(const fs::path& folder, const std::string& name, const std::string& why) {
        osd_console_lines.clear();
        warnings.clear();
        ASSERT_TRUE(save_project(folder.string()));
        EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"SAMPLE '" + name + "' NOT SAVED. SCENE SAVED"}));
        EXPECT_TRUE(warned("could not save sample '" + name + "' with the project: " + why));
        EXPECT_FALSE(warned("File exists"));
    }
};

TEST_F(ProjectOpen, ResolvesFolderStateFileAndTrailingSeparatorAlike) {
    const fs::path folder = make_project("song.kelvane", "{}");
    fs::create_directories(temp / "empty.kelvane");
    write_text(temp / "other.json", "{}");
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {folder.string(), folder.string()},        {(folder / "project.json").string(), folder.string()},
        {folder.string() + "/", folder.string()},  {folder.string() + "/./samples/..", folder.string()},
        {(temp / "empty.kelvane").string(), ""},   {(temp / "other.json").string(), ""},
        {(temp / "missing.kelvane").string(), ""}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_project_folder(c.path), c.expected) << c.path;
}

TEST_F(ProjectOpen, RelativePathsResolveAgainstTheWorkingFolder) {
    const fs::path folder = make_project("rel.kelvane", "{\"version\": 4}");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.parent_path());
    EXPECT_EQ(resolve_project_folder("rel.kelvane"), folder.string());
    EXPECT_TRUE(open_project("./rel.kelvane/"));
    fs::current_path(previous);
    EXPECT_EQ(project_path, folder.string());
}

TEST_F(ProjectOpen, NonProjectsWarnAndLoadNothing) {
    make_wav(fs::path(resource_file("samples")) / "kick.wav");
    fs::create_directories(temp / "plain");
    for (const std::string& path : {(temp / "plain").string(), (temp / "missing").string()}) {
        warnings.clear();
        EXPECT_FALSE(open_project(path));
        ASSERT_EQ(warnings.size(), 1u) << path;
        EXPECT_TRUE(
            warned("'" + path + "' is not a project ( a `.kelvane` folder holding `project.json` ). nothing changes."));
    }
    EXPECT_TRUE(kelvane_samplers.empty());
    EXPECT_FALSE(printed("loading sample"));
    EXPECT_TRUE(project_path.empty());
}

TEST_F(ProjectOpen, OpeningExchangesSceneSettingsViewAndLibrary) {
    make_wav(fs::path(resource_file("samples")) / "snare.wav");
    const fs::path folder = make_project("song.kelvane", three_generators);
    make_wav(folder / "samples" / "kick.wav");
    int undo_cleared = 0, resets = 0;
    project_hooks.clear_undo = [&] { ++undo_cleared; };
    project_hooks.reset_interaction = [&] { ++resets; };
    solo = true;
    playing = true;
    add_osd_console_line("OLD NOTICE");

    ASSERT_TRUE(open_project((folder / "project.json").string()));

    EXPECT_EQ(project_path, folder.string());
    EXPECT_EQ(project_name_text.text, "song");
    EXPECT_EQ(project_name_text.cursor, 4u);
    ASSERT_EQ(root_room.generators.size(), 3u);
    EXPECT_EQ(root_room.generators[0]->id, 3);
    EXPECT_EQ(root_room.generators[2]->id, 8);
    EXPECT_EQ(KelvaneEntity::id_counter, 31);
    EXPECT_FLOAT_EQ(global_settings.bpm, 90);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(solo);
    EXPECT_EQ(current_room, &root_room);
    EXPECT_FLOAT_EQ(view_pan.x, 10);
    EXPECT_FLOAT_EQ(view_scale, 2);
    EXPECT_EQ(get_sample_names(), (std::vector<std::string>{"kick", "snare"}));
    auto* sampler = dynamic_cast<KelvaneGeneratorSampler*>(root_room.generators[1]);
    ASSERT_NE(sampler, nullptr);
    EXPECT_NE(sampler->sampler, nullptr);
    EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"OPENED"}));
    EXPECT_EQ(undo_cleared, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(printed("loaded state from '" + (folder / "project.json").string() + "'"));
    EXPECT_TRUE(printed("opened project '" + folder.string() + "'"));
}

// The JSON of a generator of a case: "voice" a speech voice, "room/<name>" a room generator holding a
// sampler of <name>, anything else a sampler of that name.
std::string generator_json(const std::string& what) {
    if (what == "voice") return R"({"type": "generator_sam", "text": "hello"})";
    if (what.rfind("room/", 0) == 0) {
        return R"({"type": "generator_room", "room": {"generators": [)" + generator_json(what.substr(5)) + "]}}";
    }
    return R"({"type": "generator_sampler", "sample_name": ")" + what + R"("})";
}

// Samplers whose sample neither the project nor the library holds play nothing: the row names them
// after "OPENED", and the log says once per sample where it was looked for.
TEST_F(ProjectOpen, TheRowNamesTheSamplesNoFolderHolds) {
    make_wav(fs::path(resource_file("samples")) / "amp.wav");
    for (const MissingSampleCase& c : missing_sample_cases()) {
        SCOPED_TRACE(c.what);
        std::string generators;
        for (const std::string& g : c.generators) generators += (generators.empty() ? "" : ", ") + generator_json(g);
        const fs::path folder = make_project("song.kelvane", R"({"version": 4, "generators": [)" + generators + "]}");
        make_wav(folder / "samples" / "alto.wav");
        osd_console_lines.clear();
        warnings.clear();
        ASSERT_TRUE(open_project(folder.string()));
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  std::vector<std::string>{"OPENED" + c.after});
        EXPECT_EQ(missing_sample_lines(warnings),
                  expected_missing_lines(c.missing, (folder / "samples").string(), resource_file("samples")));
    }
}

// A mono 16-bit WAV of `frames` silent frames declaring `rate`, written by Python's wave module.
void make_wav_declaring(const fs::path& path, int rate, int frames = 20) {
    fs::create_directories(path.parent_path());
    const std::string command =
        "/usr/bin/python3 -c \"import sys, wave; w = wave.open(sys.argv[1], 'wb'); "
        "w.setnchannels(1); w.setsampwidth(2); w.setframerate(" +
        std::to_string(rate) + "); w.writeframes(bytes(" + std::to_string(2 * frames) + ")); w.close()\" '" +
        path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A sample file declaring a rate audio files do not use (1 Hz, which resampled to the device's rate would
// ask for gigabytes) is refused with a warning naming it, and its samplers are missing; the rest opens.
TEST_F(ProjectOpen, SamplesAtRatesAudioFilesDoNotUseOpenAsMissing) {
    make_wav(fs::path(resource_file("samples")) / "kick.wav");
    make_wav_declaring(fs::path(resource_file("samples")) / "hum.wav", 1);
    const fs::path folder = make_project("song.kelvane", R"({"version": 4, "generators": [
        {"type": "generator_sampler", "sample_name": "tiny"}, {"type": "generator_sampler", "sample_name": "hum"},
        {"type": "generator_sampler", "sample_name": "kick"}, {"type": "generator_oscillator"}]})");
    make_wav_declaring(folder / "samples" / "tiny.wav", 1);
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(get_sample_names(), std::vector<std::string>{"kick"});
    ASSERT_EQ(root_room.generators.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        const auto* sampler = dynamic_cast<KelvaneGeneratorSampler*>(root_room.generators[i]);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->sampler != nullptr, sampler->sample_name == "kick") << sampler->sample_name;
    }
    EXPECT_EQ(osd_console_lines.back(), "OPENED. SAMPLES 'hum' AND 1 MORE MISSING");
    for (const fs::path& file : {folder / "samples" / "tiny.wav", fs::path(resource_file("samples")) / "hum.wav"}) {
        const std::string path = fs::absolute(file).lexically_normal().string();
        EXPECT_TRUE(warned("loadSample(): refused '" + path +
                           "': a sample rate of 1 Hz is outside the 4000 to 384000 Hz "
                           "audio files use"));
    }
}

// Counts the voices rendered while it lives.
struct RenderCount {
    static inline int renders = 0;
    static bool counting(const KelvaneSamVoice& voice, float rate, KelvaneSamSample& out) {
        ++renders;
        return sam_render(voice, rate, out);
    }
    RenderCount() {
        renders = 0;
        KelvaneGeneratorSAM::renderer = counting;
    }
    ~RenderCount() { KelvaneGeneratorSAM::renderer = &sam_render; }
};

// The speech of a project's voices is measured before any is rendered: past 512 MiB (here 160 slow voices
// of a long text, some 4 MB each at 48 kHz, at the top level or inside a room, or a thousand voices of a
// thousand characters) the open fails without rendering one and changes nothing; below it every voice is
// rendered once.
TEST_F(ProjectOpen, SpeechPastTheBoundFailsBeforeAnyVoiceIsRendered) {
    const fs::path kept = make_project("kept.kelvane", three_generators);
    make_wav(kept / "samples" / "kick.wav");
    ASSERT_TRUE(open_project(kept.string()));
    const std::vector<KelvaneEntity*> generators = root_room.generators;
    const KelvaneSamplerList library = kelvane_samplers;
    std::string text;
    while (text.size() < 400) text += "the quick brown fox jumps over the lazy dog ";
    std::string longest = text;
    while (longest.size() < 1000) longest += "the quick brown fox jumps over the lazy dog ";
    longest.resize(1000);
    struct Case {
        const char* what;
        int voices;
        bool in_room;
        const char* text;
        bool opens;
    };
    const Case cases[] = {
        {"three short voices", 3, false, "hello", true},
        {"many long voices", 160, false, text.c_str(), false},
        {"many long voices in a room", 160, true, text.c_str(), false},
        {"a thousand voices of a thousand characters", 1000, false, longest.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string voices;
        for (int i = 0; i < c.voices; ++i) {
            voices += std::string(i ? ", " : "") + R"({"type": "generator_sam", "voice_speed": 255, "text": ")" +
                      c.text + "\"}";
        }
        const std::string generators_json =
            c.in_room ? R"([{"type": "generator_room", "room": {"generators": [)" + voices + "]}}]"
                      : "[" + voices + "]";
        const fs::path folder =
            make_project(std::string("voices-") + (c.in_room ? "room" : "flat") + std::to_string(c.voices) + ".kelvane",
                         R"({"version": 4, "generators": )" + generators_json + "}");
        warnings.clear();
        const RenderCount count;
        EXPECT_EQ(open_project(folder.string()), c.opens);
        if (c.opens) {
            EXPECT_EQ(RenderCount::renders, c.voices);
            ASSERT_TRUE(open_project(kept.string()));
            continue;
        }
        EXPECT_EQ(RenderCount::renders, 0);
        // The bound's text (its cap, or an eighth of a smaller machine's memory) is the bounds test's.
        EXPECT_TRUE(warned(speech_bound_problem(c.voices)));
        EXPECT_TRUE(warned("could not load state from '" + (folder / "project.json").string() +
                           "'. current state is left untouched."));
        EXPECT_EQ(project_path, kept.string());
        EXPECT_EQ(root_room.generators.size(), 3u);
        EXPECT_EQ(kelvane_samplers.size(), 1u);
    }
}

// Rendered offline at 384 kHz a 4 kHz sample grows 96-fold: one of 3.2 million frames would take more than
// the samples may take (a bound of 1 GiB here). It is refused by its header and left out, and the project opens
// all the same, with the library's other sample, and names what its sampler lacks.
TEST_F(ProjectOpen, ASamplePastTheBoundIsLeftOutAndTheProjectOpens) {
    const SampleBound bound(uint64_t(1) << 30);
    make_wav(fs::path(resource_file("samples")) / "snare.wav");
    const fs::path folder = make_project("long.kelvane", three_generators);
    make_wav(folder / "samples" / "kick.wav", 4000, "800");
    benchmark.offline = true;
    audio_sample_rate = 384000;
    warnings.clear();
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_TRUE(warned("sample '" + (folder / "samples" / "kick.wav").string() +
                       "' does not fit: the samples would take more than the 1024 MiB the samples may take on this "
                       "machine (half of its memory). it is not loaded."));
    EXPECT_EQ(project_path, folder.string());
    EXPECT_EQ(get_sample_names(), std::vector<std::string>{"snare"});
    EXPECT_EQ(root_room.generators.size(), 3u);
    EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"OPENED. SAMPLE 'kick' DOES NOT FIT"}));
}

// An open weighs what it takes against what the process has left beside what it holds (the open project among it):
// a project file whose values, speech that would not fit, or listeners' tables, refuse it with the reason and change
// nothing; a sample that would not fit, even once the scene before is gone, is left out and named for it, and the
// rest opens. With room, all of it opens. Here the process has a megabyte left (three for the listeners, whose scene
// is weighed first): room for the small files and scenes, not for what each case asks.
TEST_F(ProjectOpen, AnOpenWeighsWhatItTakesAgainstWhatTheProcessHasLeft) {
    const fs::path kept = make_project("kept.kelvane", three_generators);
    ASSERT_TRUE(open_project(kept.string()));
    // 250 stereo listeners of 250 generators: some 4.5 MiB of tables.
    std::string listeners = R"({"version": 4, "generators": [)";
    for (int i = 0; i < 250; ++i) listeners += std::string(i ? ", " : "") + R"({"type": "generator_oscillator"})";
    listeners += R"(], "listeners": [)";
    for (int i = 0; i < 250; ++i) listeners += std::string(i ? ", " : "") + R"({"type": "listener_stereo"})";
    listeners += "]}";
    // Twenty voices of a sentence: a few MiB of speech.
    std::string voices = R"({"version": 4, "generators": [)";
    for (int i = 0; i < 20; ++i)
        voices += std::string(i ? ", " : "") + R"({"type": "generator_sam", "text": "the quick brown fox jumps"})";
    voices += "]}";
    // 200,000 zeros in a note, indented as a writer would: some 14 MiB of values, well within the file's budget.
    std::string values = R"({"version": 4, "note": [0)";
    for (int i = 1; i < 200000; ++i) values += ",\n      0";
    values += "]}";
    struct Case {
        const char* what;
        std::string document;
        std::string refusal;  // "": it opens
        std::string opened;
        uint64_t slack = uint64_t(1) << 20;
    };
    const Case cases[] = {
        {"the project file's values", values, " bytes left beside what is held: this process holds ", ""},
        {"speech", voices, "the speech of 20 voices does not fit beside what this process holds: it would take ", ""},
        {"listeners' tables", listeners,
         "the tables of 250 listeners do not fit beside what this process holds: it would take ", "",
         uint64_t(3) << 20},
        {"a sample", R"({"version": 4, "generators": [{"type": "generator_sampler", "sample_name": "kick"}]})", "",
         "OPENED. SAMPLE 'kick' DOES NOT FIT"},
    };
    for (const bool room : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (room ? ", with room" : ", without room"));
            const fs::path folder =
                make_project(std::string("weighed-") + std::to_string(&c - cases) + ".kelvane", c.document);
            // Some 5 MiB decoded: more than the scene before frees.
            make_wav_declaring(folder / "samples" / "kick.wav", 44100, 30 * 44100);
            warnings.clear();
            osd_console_lines.clear();
            bool opened = false;
            {
                std::optional<ProcessMemoryLimit> limit;
                // What was freed before counts no more, as the open gives it back before it weighs again.
                trim_freed_memory();
                if (!room) limit.emplace(resident_bytes() + memory_headroom_bytes + c.slack);
                opened = open_project(folder.string());
            }
            if (room || c.refusal.empty()) {
                ASSERT_TRUE(opened);
                EXPECT_EQ(osd_console_lines, (std::deque<std::string>{room ? "OPENED" : c.opened}));
                EXPECT_EQ(
                    warned("' does not fit beside what this process holds: decoding it would take more than the "),
                    !room && c.refusal.empty());
                ASSERT_TRUE(open_project(kept.string()));
                continue;
            }
            EXPECT_FALSE(opened);
            EXPECT_TRUE(warned(c.refusal));
            // What was left refused it, not the project's size.
            EXPECT_FALSE(warned("for its size"));
            EXPECT_EQ(project_path, kept.string());
            EXPECT_EQ(root_room.generators.size(), 3u);
        }
    }
}

// A project of samplers playing `names`, with a generator no version knows where `broken`.
std::string samplers_json(const std::vector<std::string>& names, bool broken = false) {
    std::string generators = broken ? R"({"type": "generator_granular"})" : "";
    for (const std::string& name : names) generators += (generators.empty() ? "" : ", ") + generator_json(name);
    return R"({"version": 4, "generators": [)" + generators + "]}";
}

// An open (or a new project) whose samples do not fit beside the scene before loads them once that scene is gone,
// under a control group's limit: what a fresh start plays under the same limit, it plays too, and what does not fit
// even then is named for it. An open that fails keeps the scene before playing. A unit is 8 MiB of frames.
TEST_F(ProjectOpen, WhatAFreshStartPlaysAnOpenPlaysToo) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer a free gives back the shadow of what it frees too, several times the "
                    "figures weighed here";
#endif
    const fs::path library = resource_file("samples");
    struct Sample {
        std::string name;
        int units;
    };
    struct Case {
        const char* what;
        std::vector<Sample> library, before, after;  // the library's files, and those of the projects' own
        std::vector<std::string> before_plays, after_plays;
        int room;  // in quarters of a unit, past what the process holds with the scene before
        std::string row;
        std::vector<std::string> loaded;
        bool broken = false;       // the project opened fails
        bool new_project = false;  // ctrl+n instead of an open
    };
    const Case cases[] = {
        {"the scene before held its own sample",
         {},
         {{"old", 2}},
         {{"pad", 2}},
         {"old"},
         {"pad"},
         4,
         "OPENED",
         {"pad"}},
        // The library's samples are shared, so nothing frees them: they go, and what fits of them comes back after
        // the project's own, as at a fresh start.
        {"the scene before held library samples the piece does not play",
         {{"a", 1}, {"b", 1}},
         {},
         {{"pad", 2}},
         {"a", "b"},
         {"pad"},
         7,
         "OPENED",
         {"a", "pad"}},
        {"nothing fits even without the scene before",
         {},
         {{"old", 2}},
         {{"pad", 4}},
         {"old"},
         {"pad"},
         4,
         "OPENED. SAMPLE 'pad' DOES NOT FIT",
         {}},
        {"the open fails", {}, {{"old", 2}}, {{"pad", 2}}, {"old"}, {"pad"}, 4, "", {"old"}, true},
        {"a new project", {{"old", 2}}, {{"old", 2}}, {}, {"old"}, {}, 4, "NEW PROJECT", {"old"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(&c - cases);
        fs::remove_all(library);
        fs::create_directories(library);
        const auto make = [&](const fs::path& folder, const std::vector<Sample>& samples) {
            for (const Sample& sample : samples)
                make_wav_declaring(folder / "samples" / (sample.name + ".wav"), 44100, 48 * 44100 * sample.units);
        };
        make(library.parent_path(), c.library);
        const fs::path before = make_project("before-" + tag + ".kelvane", samplers_json(c.before_plays));
        const fs::path after = make_project("after-" + tag + ".kelvane", samplers_json(c.after_plays, c.broken));
        make(before, c.before);
        make(after, c.after);
        ASSERT_TRUE(open_project(before.string()));
        const std::vector<KelvaneEntity*> generators_before = root_room.generators;
        const KelvaneSamplerList samplers_before = kelvane_samplers;
        trim_freed_memory();
        const uint64_t unit = uint64_t(48 * 44100) * sizeof(float);
        const ProcessMemoryLimit limit(resident_bytes() + memory_headroom_bytes + unit * c.room / 4, true);
        // The row, what is loaded, and whether each sampler plays exactly what is loaded.
        const auto act = [&] {
            osd_console_lines.clear();
            if (c.new_project) {
                new_project();
            } else if (!open_project(after.string())) {
                return std::pair{std::string(), get_sample_names()};
            }
            for (const KelvaneGeneratorSampler* generator : collect_sampler_generators()) {
                const std::vector<std::string> names = get_sample_names();
                EXPECT_EQ(generator->sampler != nullptr,
                          std::find(names.begin(), names.end(), generator->sample_name) != names.end())
                    << generator->sample_name;
            }
            return std::pair{osd_console_lines.empty() ? "" : osd_console_lines.back(), get_sample_names()};
        };
        const auto [row, loaded] = act();
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(loaded, c.loaded);
        if (c.broken) {
            EXPECT_EQ(root_room.generators, generators_before);
            EXPECT_EQ(kelvane_samplers, samplers_before);
            EXPECT_EQ(project_path, before.string());
        } else {
            // A fresh start: nothing held before.
            root_room.clear();
            free_samplers(kelvane_samplers);
            set_project_path("");
            trim_freed_memory();
            EXPECT_EQ(act(), std::pair(row, loaded)) << "at a fresh start";
        }
        root_room.clear();
        free_samplers(kelvane_samplers);
        set_project_path("");
    }
}

// Four blocks of the open scene's output, left and right in turn.
std::vector<float> render_blocks(uint32_t rate) {
    std::vector<float> left(512), right(512), out;
    for (int b = 0; b < 4; ++b) {
        unsigned long long timings[5] = {};
        kelvane_render_block(left.data(), right.data(), 512, rate, timings);
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    return out;
}

// The bound weighs the library's samples with the project's, so what a save copies from the library into the
// project changes nothing: the scene plays two library samples that together take more than the project alone
// could hold by a fixed bound, ctrl+s copies them in, and the project opens again and renders the same. The
// library's third sample does not fit beside them and is left out, before the save and after it; a sample
// declaring 1 Hz put into the saved project is refused, and the project opens all the same.
TEST_F(ProjectOpen, AProjectWhoseLibrarySamplesASaveCopiedInOpensAgainAndPlaysTheSame) {
    const fs::path library = resource_file("samples");
    for (const char* name : {"a", "b", "c"}) make_wav(library / (std::string(name) + ".wav"), 44100, "0.05");
    benchmark.offline = true;
    audio_sample_rate = 48000;
    // 2400 frames of 4 bytes each at 48 kHz and the working memory of a load: room for two of the three samples.
    const SampleBound bound(2 * 9600 + 4800 + ostrel::sample_load_working_bytes);
    const fs::path folder = make_project("piece.kelvane", R"({"version": 4, "view": {"play": true},
        "generators": [{"type": "generator_sampler", "id": 2, "sample_name": "a", "position": {"x": 10, "y": 0}},
                       {"type": "generator_sampler", "id": 3, "sample_name": "b", "position": {"x": -10, "y": 0}}],
        "listeners": [{"type": "listener_stereo", "id": 4, "position": {"x": 0, "y": 0}}]})");
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(get_sample_names(), (std::vector<std::string>{"a", "b"}));
    const std::string c = (library / "c.wav").string();
    EXPECT_TRUE(warned("sample '" + c +
                       "' does not fit: the samples would take more than the 1 MiB the "
                       "samples may take on this machine (half of its memory). it is not loaded."));
    const std::vector<float> before = render_blocks(48000);
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](float v) { return v != 0.0f; }));

    ASSERT_TRUE(save_project(folder.string()));
    ASSERT_TRUE(fs::exists(folder / "samples" / "a.wav"));
    ASSERT_TRUE(fs::exists(folder / "samples" / "b.wav"));
    make_wav_declaring(folder / "samples" / "hum.wav", 1);

    warnings.clear();
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(get_sample_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(warned("loadSample(): refused '" + (folder / "samples" / "hum.wav").string() +
                       "': a sample rate of 1 Hz is outside the 4000 to 384000 Hz audio files use"));
    EXPECT_EQ(render_blocks(48000), before);
}

// The status `--render-offline <folder>` ends with, rendered in a child under this process's bound.
int offline_render_status(const fs::path& folder) {
    const pid_t child = fork();
    if (child == 0) {
        // The report goes to standard output.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) _exit(99);
        benchmark.project = folder.string();
        benchmark.seconds = 0.1f;
        benchmark.out_path.clear();
        benchmark.report_path.clear();
        _exit(run_offline_render());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where the library's samples pass the bound, every road to a save ends in a project that opens again and plays
// what fits: a save copies in only the library samples that are loaded and names the others, and an open or a
// reload leaves out what does not fit beside the rest, the project's own samples too, and names it. So an
// offline render of the saved project renders.
TEST_F(ProjectOpen, APieceSavedPastTheBoundOpensAgainByEveryRoad) {
    const fs::path library = resource_file("samples");
    benchmark.offline = true;
    audio_sample_rate = 48000;
    // 0.05 s is 2400 frames of 4 bytes at 48 kHz: with the working memory of a load, room for both samples, but not
    // for one recorded twice as long beside the other.
    const SampleBound bound(2 * 9600 + 4800 + ostrel::sample_load_working_bytes);
    const auto longer = [&] { make_wav(library / "l1.wav", 44100, "0.1"); };
    struct Road {
        const char* what;
        std::function<void()> before_open, while_open;
        std::string opened;
        std::vector<std::string> rows;  // from the open on, up to the save's
        std::vector<std::string> loaded;
        std::string reopened;
        bool plays_as_before;  // the reopened project plays what played at the save
    };
    const Road roads[] = {
        {"a library sample the open left out",
         longer,
         [] {},
         "OPENED. SAMPLE 'l2' DOES NOT FIT",
         {"SAMPLE 'l2' NOT SAVED. SCENE SAVED"},
         {"l1"},
         "OPENED. SAMPLE 'l2' DOES NOT FIT",
         true},
        {"a library sample recorded longer while the piece is open",
         [] {},
         longer,
         "OPENED",
         {"SAVED"},
         {"l1"},
         "OPENED. SAMPLE 'l2' DOES NOT FIT",
         false},
        {"a library sample a reload left out",
         [] {},
         [&] {
             // Both recorded again: a reload shares the buffer of a file it finds unchanged.
             longer();
             make_wav(library / "l2.wav", 44100, "0.05");
             reload_samples();
         },
         "OPENED",
         {"RELOAD SAMPLES. SAMPLE 'l2' DOES NOT FIT", "SAMPLE 'l2' NOT SAVED. SCENE SAVED"},
         {"l1"},
         "OPENED. SAMPLE 'l2' DOES NOT FIT",
         true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        for (const char* name : {"l1", "l2"}) make_wav(library / (std::string(name) + ".wav"), 44100, "0.05");
        const fs::path folder = make_project(std::string("road-") + std::to_string(&road - roads) + ".kelvane",
                                             R"({"version": 4, "view": {"play": true},
            "generators": [{"type": "generator_sampler", "id": 2, "sample_name": "l1", "position": {"x": 10, "y": 0}},
                           {"type": "generator_sampler", "id": 3, "sample_name": "l2", "position": {"x": -10, "y": 0}}],
            "listeners": [{"type": "listener_stereo", "id": 4, "position": {"x": 0, "y": 0}}]})");
        road.before_open();
        osd_console_lines.clear();
        warnings.clear();
        ASSERT_TRUE(open_project(folder.string()));
        EXPECT_EQ(osd_console_lines, (std::deque<std::string>{road.opened}));
        osd_console_lines.clear();
        road.while_open();
        const std::vector<float> played = render_blocks(48000);
        ASSERT_TRUE(save_project(folder.string()));
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), road.rows);
        EXPECT_EQ(warned("could not save sample 'l2' with the project: it is not loaded"), road.rows.back() != "SAVED");

        osd_console_lines.clear();
        if (!open_project(folder.string())) {
            // The other roads are still tried.
            ADD_FAILURE() << "the saved project does not open again";
            continue;
        }
        EXPECT_EQ(osd_console_lines, (std::deque<std::string>{road.reopened}));
        EXPECT_EQ(get_sample_names(), road.loaded);
        const std::vector<float> plays = render_blocks(48000);
        EXPECT_TRUE(std::any_of(plays.begin(), plays.end(), [](float v) { return v != 0.0f; }));
        if (road.plays_as_before) {
            EXPECT_EQ(plays, played);
        }
        EXPECT_EQ(offline_render_status(folder), 0);
    }
}

// A listener keeps one table entry per generator of its room, whatever the ids: a few kilobytes that declare one
// id at the limit and many listeners open and cost what small ids do, while a file declaring thousands of listeners
// and generators in one room, which would ask for more than a gigabyte, fails the open before any table grows.
TEST_F(ProjectOpen, ListenerTablesAreWeighedByWhatTheRoomHolds) {
    const fs::path kept = make_project("kept.kelvane", three_generators);
    ASSERT_TRUE(open_project(kept.string()));
    struct Case {
        const char* what;
        const char* listener;
        int listeners;
        int generators;
        int largest_id;
        bool in_room;
        bool opens;
    };
    const Case cases[] = {
        {"two stereo listeners, ids to 100000", "listener_stereo", 2, 1, 100000, false, true},
        {"twenty stereo listeners, ids to a million", "listener_stereo", 20, 1, 1000000, false, true},
        {"the same in a room", "listener_stereo", 20, 1, 1000000, true, true},
        {"forty mono listeners, ids to a million", "listener", 40, 1, 1000000, false, true},
        {"3800 stereo listeners hearing 3800 generators", "listener_stereo", 3800, 3800, 1000000, false, false},
        {"the same in a room", "listener_stereo", 3800, 3800, 1000000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string entities = R"("generators": [)";
        for (int i = 0; i < c.generators; ++i) {
            entities += std::string(i ? ", " : "") + R"({"type": "generator_oscillator", "id": )" +
                        std::to_string(c.largest_id - i) + "}";
        }
        entities += R"(], "listeners": [)";
        for (int i = 0; i < c.listeners; ++i) {
            entities += std::string(i ? ", " : "") + R"({"type": ")" + c.listener + R"(", "id": )" +
                        std::to_string(10 + i) + "}";
        }
        entities += "]";
        const std::string document =
            c.in_room ? R"({"version": 4, "generators": [{"type": "generator_room", "room": {)" + entities + "}}]}"
                      : R"({"version": 4, )" + entities + "}";
        const fs::path folder =
            make_project(std::string("listeners-") + std::to_string(&c - cases) + ".kelvane", document);
        warnings.clear();
        ASSERT_EQ(open_project(folder.string()), c.opens);
        if (!c.opens) {
            EXPECT_TRUE(warned(listener_bound_problem(c.listeners)));
            EXPECT_EQ(project_path, kept.string());
            EXPECT_EQ(root_room.generators.size(), 3u);
            continue;
        }
        std::vector<KelvaneEntity*> read;
        root_room.collect_contained_entities(read);
        int listeners = 0;
        for (KelvaneEntity* e : read) {
            auto* l = dynamic_cast<KelvaneListener*>(e);
            if (!l) continue;
            ++listeners;
            EXPECT_EQ(l->gains.size(), 1u);
            EXPECT_LE(l->heard.capacity(), 1u);
        }
        EXPECT_EQ(listeners, c.listeners);
        ASSERT_TRUE(open_project(kept.string()));
    }
}

// The frames the scene's first sampler plays, or -1 when it plays nothing.
int first_sampler_frames() {
    for (KelvaneEntity* e : root_room.generators) {
        if (auto* sampler = dynamic_cast<KelvaneGeneratorSampler*>(e))
            return sampler->sampler ? sampler->sampler->length : -1;
    }
    return -1;
}

// A sample whose load gets fewer frames than its header declares (the file cut at rest, or its file system answering
// short as it is read) plays what it got, and the open and a reload name it "CUT SHORT" in the row and on the
// console, never a plain "OPENED".
TEST_F(ProjectOpen, ASampleThatLoadsShorterThanItsHeaderSaysIsNamedCutShort) {
    const fs::path whole = temp / "whole";
    make_wav(whole / "kick.wav", 44100, "0.5");
    const uintmax_t bytes = fs::file_size(whole / "kick.wav");
    struct Case {
        const char* what;
        bool answering_short;  // else cut at rest
        std::string warning;
    };
    const Case cases[] = {
        {"cut at rest", false, "' is shorter than its header says ("},
        {"a file system answering short", true, "' ended at byte "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = make_project(std::string("cut-") + std::to_string(&c - cases) + ".kelvane",
                                             R"({"version": 4, "generators": [)" + generator_json("kick") + "]}");
        std::optional<ShortReadsMount> mount;
        if (c.answering_short) {
            mount.emplace(whole, folder / "samples", 0.5);
            if (!mount->refused.empty()) GTEST_SKIP() << mount->refused;
        } else {
            fs::create_directories(folder / "samples");
            fs::copy_file(whole / "kick.wav", folder / "samples" / "kick.wav");
            fs::resize_file(folder / "samples" / "kick.wav", bytes / 2);
        }
        for (const bool reload : {false, true}) {
            SCOPED_TRACE(reload ? "reload" : "open");
            osd_console_lines.clear();
            warnings.clear();
            if (reload) {
                reload_samples();
            } else {
                ASSERT_TRUE(open_project(folder.string()));
            }
            EXPECT_EQ(osd_console_lines, (std::deque<std::string>{reload ? "RELOAD SAMPLES. SAMPLE 'kick' CUT SHORT"
                                                                         : "OPENED. SAMPLE 'kick' CUT SHORT"}));
            EXPECT_TRUE(warned("sample 'kick' is cut short: ")) << c.what;
            EXPECT_TRUE(warned(c.warning)) << c.warning;
            const int frames = first_sampler_frames();
            EXPECT_GT(frames, 0);
            EXPECT_LT(frames, 22050);
        }
        ASSERT_TRUE(open_project(make_project("elsewhere.kelvane", "{}").string()));
    }
}

// A project whose samples cannot be reached (a link to a drive that is not plugged in, a network or FUSE mount whose
// connection dropped; before the open, or while the project is open) never has the library's file of a name play
// in place of its own unsaid: the open says in the row that the project's samples cannot be reached, a reload keeps
// what played, and a save names what it could not copy with that reason, never "File exists". The console says why.
TEST_F(ProjectOpen, AProjectsSamplesOnAnUnpluggedDriveAreNamedUnreachable) {
    const fs::path library = resource_file("samples");
    const fs::path drive = temp / "drive" / "song-samples";
    make_wav(library / "pad.wav", 44100, "0.1");
    const int library_frames = 4410, own_frames = 2205;
    std::optional<ShortReadsMount> mount;
    struct Way {
        const char* what;
        std::function<void(const fs::path& samples)> attach;
        std::function<void()> lose;
        std::string reason;
    };
    const Way ways[] = {
        {"a link to a drive", [&](const fs::path& samples) { fs::create_directory_symlink(drive, samples); },
         [&] { fs::remove_all(temp / "drive"); }, "it is a link to '" + drive.string() + "', where nothing is now"},
        {"a FUSE mount whose server dies", [&](const fs::path& samples) { mount.emplace(drive, samples, 1.0); },
         [&] { mount->kill_server(); }, "Transport endpoint is not connected"},
    };
    for (const Way& w : ways) {
        for (const bool reachable_at_open : {false, true}) {
            SCOPED_TRACE(std::string(w.what) + (reachable_at_open ? ", lost while open" : ", lost before the open"));
            fs::remove_all(temp / "drive");
            make_wav(drive / "pad.wav", 44100, "0.05");
            const fs::path folder = make_project(
                std::string("song-") + std::to_string(&w - ways) + (reachable_at_open ? "b" : "a") + ".kelvane",
                R"({"version": 4, "generators": [)" + generator_json("pad") + "]}");
            w.attach(folder / "samples");
            if (mount && !mount->refused.empty()) {
                std::cout << "[ SKIPPED  ] " << w.what << ": " << mount->refused << "\n";
                break;
            }
            if (!reachable_at_open) w.lose();
            const std::string unreachable =
                "the project's samples in '" + (folder / "samples").string() + "' cannot be reached: " + w.reason;
            osd_console_lines.clear();
            warnings.clear();
            ASSERT_TRUE(open_project(folder.string()));
            EXPECT_EQ(osd_console_lines,
                      (std::deque<std::string>{reachable_at_open ? "OPENED" : "OPENED. PROJECT SAMPLES UNREACHABLE"}));
            EXPECT_EQ(warned(unreachable), !reachable_at_open);
            const int plays = reachable_at_open ? own_frames : library_frames;
            EXPECT_EQ(first_sampler_frames(), plays);

            w.lose();
            osd_console_lines.clear();
            warnings.clear();
            reload_samples();
            EXPECT_EQ(osd_console_lines, (std::deque<std::string>{"RELOAD FAILED. PROJECT SAMPLES UNREACHABLE"}));
            EXPECT_TRUE(warned("could not read the samples in '" + (folder / "samples").string() + "': " + w.reason +
                               ". nothing changes."));
            EXPECT_EQ(first_sampler_frames(), plays);

            expect_saved_without(folder, "pad", unreachable);
            if (!mount) {
                EXPECT_TRUE(fs::is_symlink(folder / "samples"));
            }
            mount.reset();
        }
    }
}

// A samples folder whose listing breaks off partway is as unreachable as one that cannot be listed at all. A
// sample whose status cannot be read, or that is a link the user may not follow (into another user's drive or a
// 0750 home), is the project's all the same: it is named MISSING, the library's file of its name never plays in its
// place, and a save names it NOT SAVED with why, never "File exists". The faults come from a FUSE file system (the
// suite may run as root, whom no permission stops).
TEST_F(ProjectOpen, AProjectsSamplesThatCannotBeListedOrFollowedAreNeverTheLibrarys) {
    const fs::path library = resource_file("samples");
    const fs::path drive = temp / "drive";
    make_wav(library / "kick.wav", 44100, "0.1");
    make_wav(drive / "a.wav", 44100, "0.05");
    make_wav(drive / "locked" / "kick.wav", 44100, "0.05");
    const int library_frames = 4410;
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        bool link;        // kick.wav is a link to locked/kick.wav, else the file itself
        std::string why;  // of kick.wav, or of the whole folder
        std::string opened, reloaded;
        int plays;
    };
    const std::string unreachable = "OPENED. PROJECT SAMPLES UNREACHABLE";
    const Case cases[] = {
        {"a listing that breaks off",
         {"listing:/:1:EIO"},
         false,
         "its listing broke off: Input/output error",
         unreachable,
         "RELOAD FAILED. PROJECT SAMPLES UNREACHABLE",
         library_frames},
        {"a status that cannot be read",
         {"status:/kick.wav:EIO"},
         false,
         "cannot be read: Input/output error",
         "OPENED. SAMPLE 'kick' MISSING",
         "RELOAD SAMPLES. SAMPLE 'kick' MISSING",
         -1},
        {"a link the user may not follow",
         {"status:/locked/kick.wav:EACCES"},
         true,
         "is a link to 'locked/kick.wav', which cannot be followed: Permission denied",
         "OPENED. SAMPLE 'kick' MISSING",
         "RELOAD SAMPLES. SAMPLE 'kick' MISSING",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(drive / "kick.wav");
        if (c.link) {
            fs::create_symlink("locked/kick.wav", drive / "kick.wav");
        } else {
            fs::copy_file(drive / "locked" / "kick.wav", drive / "kick.wav");
        }
        const fs::path folder = make_project(std::string("faults-") + std::to_string(&c - cases) + ".kelvane",
                                             R"({"version": 4, "generators": [)" + generator_json("kick") + "]}");
        const fs::path samples = folder / "samples";
        const ShortReadsMount mount(drive, samples, 1.0, ".wav", c.faults);
        if (!mount.refused.empty()) GTEST_SKIP() << mount.refused;
        const bool whole_folder = c.opened == unreachable;
        const std::string why = whole_folder
                                    ? "the project's samples in '" + samples.string() + "' cannot be reached: " + c.why
                                    : "'" + (samples / "kick.wav").string() + "' " + c.why;

        osd_console_lines.clear();
        warnings.clear();
        console_lines.clear();
        ASSERT_TRUE(open_project(folder.string()));
        EXPECT_EQ(osd_console_lines, (std::deque<std::string>{c.opened}));
        EXPECT_TRUE(warned(why));
        EXPECT_EQ(first_sampler_frames(), c.plays);
        EXPECT_EQ(printed("loading sample: " + (library / "kick.wav").string()), whole_folder);

        osd_console_lines.clear();
        warnings.clear();
        reload_samples();
        EXPECT_EQ(osd_console_lines, (std::deque<std::string>{c.reloaded}));
        EXPECT_EQ(first_sampler_frames(), c.plays);

        expect_saved_without(folder, "kick", why);
        root_room.clear();
        set_project_path("");
    }
}

TEST_F(ProjectOpen, DisplayNameFollowsTheFolderName) {
    struct Case {
        const char* folder;
        const char* name_text;
    };
    const Case cases[] = {
        {"plain-folder", "plain-folder"}, {"untitled-2026-01-01_10-00-00.kelvane", ""}, {"My Song.kelvane", "My Song"}};
    for (const Case& c : cases) {
        const fs::path folder = make_project(c.folder, "{\"version\": 4}");
        ASSERT_TRUE(open_project(folder.string())) << c.folder;
        EXPECT_EQ(project_path, folder.string());
        EXPECT_EQ(project_name_text.text, c.name_text);
    }
}

TEST_F(ProjectOpen, FailedOpenLeavesTheRunningProjectUntouched) {
    const fs::path good = make_project("good.kelvane", three_generators);
    make_wav(good / "samples" / "kick.wav");
    ASSERT_TRUE(open_project(good.string()));
    const std::vector<KelvaneEntity*> generators = root_room.generators;
    const KelvaneSamplerList library = kelvane_samplers;
    int undo_cleared = 0;
    project_hooks.clear_undo = [&] { ++undo_cleared; };
    add_osd_console_line("KEEP");
    struct Case {
        const char* name;
        const char* text;
        const char* warning;
    };
    const Case cases[] = {
        {"broken.kelvane", "{\"version\": 4, ", "'. current"},  // only the loader's reason, then ours
        {"unknown.kelvane", R"({"version": 4, "generators": [{"type": "generator_granular"}]})",
         "'. current state is left untouched."},
    };
    for (const Case& c : cases) {
        warnings.clear();
        const fs::path bad = make_project(c.name, c.text);
        make_wav(bad / "samples" / "other.wav");
        EXPECT_FALSE(open_project(bad.string())) << c.name;
        const std::string state = (bad / "project.json").string();
        EXPECT_TRUE(warned("could not load state from '" + state + "'")) << c.name;
        EXPECT_EQ(warned(c.warning), std::string(c.name) == "unknown.kelvane") << c.name;
        EXPECT_EQ(root_room.generators, generators);
        EXPECT_EQ(kelvane_samplers, library);
        EXPECT_EQ(project_path, good.string());
        EXPECT_EQ(KelvaneEntity::id_counter, 31);
    }
    EXPECT_EQ(undo_cleared, 0);
    EXPECT_EQ(osd_console_lines.back(), "KEEP");
}

// A state file over the limit is refused by its size, before it or the samples are read.
TEST_F(ProjectOpen, OversizedStateFileIsRefusedUnread) {
    const fs::path good = make_project("kept.kelvane", three_generators);
    ASSERT_TRUE(open_project(good.string()));
    const fs::path huge = make_project("huge.kelvane", three_generators);
    const fs::path state = huge / "project.json";
    fs::resize_file(state, max_state_file_bytes + 1);
    warnings.clear();
    EXPECT_FALSE(open_project(huge.string()));
    EXPECT_TRUE(warned("could not load state from '" + state.string() + "': too large (" +
                       std::to_string(max_state_file_bytes + 1) + " bytes, at most 67108864)"));
    EXPECT_EQ(project_path, good.string());
}

// A state file or a sample linked to /proc/self/pagemap (a size of 0, hundreds of gigabytes of content) is read
// no further than one byte past the size it declares: the state file fails the open at once and changes
// nothing; the sample is refused and the project opens without it.
TEST_F(ProjectOpen, FilesHoldingMoreThanTheirSizeSaysAreReadNoFurther) {
    const fs::path good = make_project("kept.kelvane", three_generators);
    ASSERT_TRUE(open_project(good.string()));
    const fs::path linked = temp / "linked.kelvane";
    fs::create_directories(linked);
    fs::create_symlink("/proc/self/pagemap", linked / "project.json");
    warnings.clear();
    uint64_t before = kelvane_test::bytes_read_so_far();
    EXPECT_FALSE(open_project(linked.string()));
    EXPECT_LT(kelvane_test::bytes_read_so_far() - before, uint64_t(1) << 20);
    EXPECT_TRUE(warned("could not load state from '" + (linked / "project.json").string() +
                       "': holds more than its size says (0 bytes)"));
    EXPECT_EQ(project_path, good.string());

    const fs::path song = make_project("song.kelvane", three_generators);
    fs::create_directories(song / "samples");
    fs::create_symlink("/proc/self/pagemap", song / "samples" / "kick.wav");
    before = kelvane_test::bytes_read_so_far();
    ASSERT_TRUE(open_project(song.string()));
    EXPECT_LT(kelvane_test::bytes_read_so_far() - before, uint64_t(1) << 20);
    EXPECT_TRUE(warned("loadSample(): could not read '" + (song / "samples" / "kick.wav").string() +
                       "': holds more than its size says (0 bytes)"));
    EXPECT_EQ(osd_console_lines.back(), "OPENED. SAMPLE 'kick' MISSING");
}

// A project file whose tree, or the scene its tree would make, does not fit beside what the process holds is refused
// with the reason, and the open holds no more at its peak than what the process may: the text read is held beside
// its tree, and the scene is weighed before it is made. A project the window makes and saves with that little left,
// of about the same size, opens there again. Each runs in a child of its own with 48 MiB left beside what it holds.
TEST_F(ProjectOpen, AProjectFileThatWouldNotFitIsRefusedWithinWhatTheProcessMayHold) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow, some five times what the process holds besides, counts in what the "
                    "bounds weigh here: they would refuse what fits without it";
#endif
    constexpr uint64_t spare = uint64_t(48) << 20;
    // 16 MiB of nested arrays: their tree would take some fifty times the text.
    std::string nested = R"({"version": 4, "note": [[[]])";
    while (nested.size() < (uint64_t(16) << 20)) nested += ",[[]]";
    nested += "]}";
    // 40,000 empty rooms written as briefly as the reader allows (1.7 MB): their tree fits, their scene does not.
    std::string rooms = R"({"version": 4, "generators": [)";
    for (int i = 0; i < 40000; ++i)
        rooms += std::string(i ? "," : "") + "\n    {\n      \"type\": \"generator_room\"\n    }";
    rooms += "\n  ]\n}\n";
    const fs::path made = temp / "made.kelvane";
    struct Case {
        const char* what;
        std::function<std::string()> work;  // what the child does: it gives back the warnings, or the row shown
        std::string said;                   // what it says
    };
    const auto opened = [this](const fs::path& folder) {
        return [this, folder] {
            warnings.clear();
            const ProcessMemoryLimit limit(resident_bytes() + memory_headroom_bytes + spare);
            if (open_project(folder.string())) return osd_console_lines.back();
            std::string said;
            for (const std::string& w : warnings) said += w + "\n";
            return said;
        };
    };
    const Case cases[] = {
        {"nested arrays", opened(make_project("nested.kelvane", nested)),
         "loadJSONObject: could not read '" + (temp / "resources" / "projects" / "nested.kelvane").string() +
             "/project.json': its tree would take more than the "},
        {"many rooms", opened(make_project("rooms.kelvane", rooms)),
         "the scene of 40000 entities does not fit beside what this process holds: it would take "},
        // What the window holds once it has made 3,000 rooms (about the size of the file above) and a listener: the
        // scene, and the undo step of its last edit; and what a save takes beside them.
        {"3,000 rooms made and saved",
         [&] {
             const ProcessMemoryLimit limit(resident_bytes() + memory_headroom_bytes + spare);
             for (int i = 0; i < 3000; ++i) {
                 auto* made_room = new KelvaneGeneratorRoom(44100);
                 made_room->set_position({float(i % 60) * 72, float(i / 60) * 72, 0});
                 root_room.generators.push_back(made_room);
             }
             root_room.listeners.push_back(new KelvaneListenerStereo());
             root_room.update_capacity();
             UndoSnapshot step;
             undo_capture(step);
             return save_project(made.string()) ? osd_console_lines.back() : std::string("not saved");
         },
         "SAVED"},
        {"the rooms made opened", opened(made), "OPENED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kelvane_test::ChildPeak peak = kelvane_test::peak_in_child([] {}, c.work);
        ASSERT_GE(peak.bytes, 0);
        EXPECT_NE(peak.said.find(c.said), std::string::npos) << peak.said;
        // What the open weighs, and a little besides that it does not (its messages, the allocator's slack); under
        // AddressSanitizer the shadow of what it touches and the guards around each of its many small blocks.
#if defined(__SANITIZE_ADDRESS__)
        constexpr uint64_t guarded = spare;
#else
        constexpr uint64_t guarded = 0;
#endif
        const uint64_t allowed = spare + (uint64_t(2) << 20) + guarded;
        EXPECT_LE(static_cast<uint64_t>(peak.bytes), allowed);
    }
}

TEST_F(ProjectOpen, GeneratorsGetARealRateWithoutAnAudioDevice) {
    const fs::path folder = make_project("rate.kelvane", three_generators);
    struct Case {
        bool offline;
        int requested;
        float expected;
    };
    const Case cases[] = {{false, -1, 48000}, {false, 96000, 96000}, {true, 22050, 22050}, {true, -1, 44100}};
    for (const Case& c : cases) {
        benchmark.offline = c.offline;
        audio_sample_rate = c.requested;
        EXPECT_FLOAT_EQ(project_sample_rate(), c.expected);
        ASSERT_TRUE(open_project(folder.string()));
        auto* oscillator = dynamic_cast<KelvaneGeneratorOscillator*>(root_room.generators.at(0));
        ASSERT_NE(oscillator, nullptr);
        EXPECT_FLOAT_EQ(oscillator->sample_rate, c.expected) << c.offline << " " << c.requested;
    }
}

TEST_F(ProjectOpen, ReopeningReloadsFromDisk) {
    const fs::path folder = make_project("again.kelvane", three_generators);
    ASSERT_TRUE(open_project(folder.string()));
    root_room.generators.push_back(new KelvaneGeneratorOscillator(48000));
    global_settings.bpm = 200;
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_EQ(root_room.generators.size(), 3u);
    EXPECT_FLOAT_EQ(global_settings.bpm, 90);
}

TEST_F(ProjectOpen, DialogCallbackOpensOrReportsTheCancel) {
    open_project_dialog_callback("");
    EXPECT_TRUE(
        printed("opening project cancelled ( if no dialog appeared, start with `--project <folder>` instead )"));
    EXPECT_TRUE(project_path.empty());
    const fs::path folder = make_project("chosen.kelvane", "{\"version\": 4}");
    open_project_dialog_callback(folder.string());
    EXPECT_EQ(project_path, folder.string());
}

// What the fake folder dialog answers: a folder, nothing (cancelled), or a failure (null).
const char* dialog_answer = nullptr;
bool dialog_fails = false;

void answer_folder_dialog(SDL_FileDialogType, SDL_DialogFileCallback callback, void* ticket, SDL_PropertiesID) {
    const char* files[] = {dialog_answer, nullptr};
    if (dialog_fails) SDL_SetError("No dialog program");
    callback(ticket, dialog_fails ? nullptr : files, -1);
}

// Every end of OPEN(PROJECT) shows in the window, a dialog that could not be shown too; only a cancel is quiet.
TEST_F(ProjectOpen, TheOpenDialogsEndShowsInTheWindow) {
    const fs::path project = make_project("chosen.kelvane", "{\"version\": 4}");
    const fs::path not_a_project = temp / "plain";
    fs::create_directories(not_a_project);
    struct Case {
        const char* what;
        std::string answer;
        bool fails;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"no dialog program", "", true, {"FOLDER DIALOG FAILED. NOTHING CHANGES"}},
        {"cancelled", "", false, {}},
        {"not a project", not_a_project.string(), false, {"OPEN FAILED. NOTHING CHANGES"}},
        {"a project", project.string(), false, {"OPENED"}},
    };
    ostrel::backend::sdl_calls().ShowFileDialogWithProperties = answer_folder_dialog;
    for (const Case& c : cases) {
        osd_console_lines.clear();
        dialog_answer = c.answer.empty() ? nullptr : c.answer.c_str();
        dialog_fails = c.fails;
        show_open_project_dialog();
        ostrel::file_dialogs::drain();
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), c.notices) << c.what;
    }
    ostrel::file_dialogs::shutdown();
    ostrel::backend::reset_sdl_calls();
    EXPECT_EQ(project_path, project.string());
}

// Whether another Kelvane, started in a child process with the same resource folder, sweeps `projects` and
// opens a project of its own there.
bool another_kelvane_starts(const fs::path& projects) {
    const pid_t other = fork();
    if (other == 0) {
        sweep_interrupted_project_copies(projects.string());
        const fs::path folder = projects / "c.kelvane";
        fs::create_directories(folder);
        std::ofstream(folder / "project.json") << "{\"version\": 4}";
        _exit(open_project(folder.string()) ? 0 : 1);
    }
    int status = 0;
    return waitpid(other, &status, 0) == other && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process id of a process that has ended.
std::string gone_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

// A leftover of an interrupted copy (its maker gone) that the user opens is a project for good: it is renamed,
// never over anything, to a free name beside it as it goes live, and the row says so. One whose maker still
// runs, or that cannot be renamed, is not opened and stays as it was; a benchmark or an offline render only
// reads it.
TEST_F(ProjectOpen, ALeftoverTheUserOpensBecomesAProjectOfItsOwn) {
    const std::string dead = gone_process(), live = std::to_string(getppid());
    const fs::path projects = resource_file("projects");
    make_wav(fs::path(resource_file("samples")) / "kick.wav");
    const fs::path link = temp / "look.kelvane";
    struct Case {
        const char* what;
        std::string maker;                          // the process id in the leftover's name
        std::function<void(const fs::path&)> open;  // opens, given the leftover
        std::string opens;                          // the open project afterwards, in projects; "" fails
        std::vector<std::string> notices;
        std::string warning = {};  // of a failed open
    };
    const Case cases[] = {
        {"the folder",
         dead,
         [](const fs::path& p) { open_project(p.string()); },
         "b-recovered.kelvane",
         {"RECOVERED AS 'b-recovered'", "OPENED"}},
        {"its state file, the first free name taken",
         dead,
         [&](const fs::path& p) {
             fs::create_directories(projects / "b-recovered.kelvane");
             open_project((p / "project.json").string());
         },
         "b-recovered-2.kelvane",
         {"RECOVERED AS 'b-recovered-2'", "OPENED"}},
        {"through a link",
         dead,
         [&](const fs::path& p) {
             fs::create_directory_symlink(p, link);
             open_project(link.string());
         },
         "b-recovered.kelvane",
         {"RECOVERED AS 'b-recovered'", "OPENED"}},
        {"a project inside it",
         dead,
         [](const fs::path& p) { open_project((p / "inner.kelvane").string()); },
         "b-recovered.kelvane/inner.kelvane",
         {"RECOVERED AS 'b-recovered'", "OPENED"}},
        {"from the open dialog",
         dead,
         [](const fs::path& p) { open_project_dialog_callback(p.string() + "/"); },
         "b-recovered.kelvane",
         {"RECOVERED AS 'b-recovered'", "OPENED"}},
        {"its maker still runs",
         live,
         [](const fs::path& p) { open_project_dialog_callback(p.string()); },
         "",
         {"OPEN FAILED. NOTHING CHANGES"},
         "' is a copy that process " + live + " is still making. nothing changes."},
        {"every free name taken",
         dead,
         [&](const fs::path& p) {
             write_text(projects / "b-recovered.kelvane", "");
             for (int n = 2; n <= 1000; ++n)
                 write_text(projects / ("b-recovered-" + std::to_string(n) + ".kelvane"), "");
             open_project_dialog_callback(p.string());
         },
         "",
         {"OPEN FAILED. NOTHING CHANGES"},
         "to '" + (projects / "b-recovered-1000.kelvane").string() + "': File exists. nothing changes."},
        {"a benchmark reads it as it is",
         dead,
         [](const fs::path& p) {
             benchmark.offline = true;
             open_project(p.string());
             benchmark.offline = false;
         },
         ".b.kelvane.tmp-" + dead + "-0",
         {"OPENED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects);
        fs::remove(link);
        const fs::path leftover = projects / (".b.kelvane.tmp-" + c.maker + "-0");
        for (const fs::path& folder : {leftover, leftover / "inner.kelvane"}) {
            write_text(folder / "project.json", three_generators);
            write_text(folder / "notes.txt", "mine");
        }
        project_path.clear();
        osd_console_lines.clear();
        warnings.clear();
        c.open(leftover);
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), c.notices);
        if (c.opens.empty()) {
            EXPECT_TRUE(project_path.empty());
            EXPECT_TRUE(warned(c.warning)) << (warnings.empty() ? "" : warnings.back());
            EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");
            continue;
        }
        const fs::path opened = projects / c.opens;
        EXPECT_EQ(project_path, opened.string());
        EXPECT_EQ(read_text(opened / "notes.txt"), "mine");
        EXPECT_EQ(fs::exists(leftover), c.notices.size() == 1);
        // The next start's sweep passes it by.
        sweep_interrupted_project_copies(projects.string(), {project_path});
        EXPECT_EQ(read_text(opened / "notes.txt"), "mine");
        if (c.notices.size() > 1) {
            EXPECT_TRUE(printed("'" + leftover.string() + "', left by an interrupted copy, is the project '"));
        }
    }
}

// What is recorded and saved into an opened leftover stays: another Kelvane starting meanwhile, and the next
// start of this one, sweep the projects folder and leave it be.
TEST_F(ProjectOpen, WhatIsRecordedAndSavedInAnOpenedLeftoverStays) {
    const fs::path projects = resource_file("projects");
    const fs::path leftover = projects / (".b.kelvane.tmp-" + gone_process() + "-0");
    make_wav(fs::path(resource_file("samples")) / "kick.wav");
    write_text(leftover / "project.json", three_generators);
    ASSERT_TRUE(open_project(leftover.string()));
    const fs::path folder = project_path;
    fs::create_directories(folder / "recordings");
    const std::string take = recording_path(recording_folder());
    ASSERT_TRUE(recorder.start(take, 48000));
    std::vector<float> left(4800, 0.25f), right(4800, -0.25f);
    for (int i = 0; i < 10; ++i) recorder.append_block(left.data(), right.data(), 4800);
    stop_recording();
    global_settings.bpm = 123;
    project_name_text.text.clear();
    save_current_project();
    EXPECT_EQ(osd_console_lines.back(), "SAVED");
    EXPECT_EQ(project_path, folder.string());

    // Another Kelvane starts with the same resource folder and opens a project beside it.
    EXPECT_TRUE(another_kelvane_starts(projects));
    // The next start of this one.
    project_path.clear();
    sweep_interrupted_project_copies(projects.string());

    EXPECT_EQ(run("jq -e '.global.bpm == 123' '" + (folder / "project.json").string() + "' > /dev/null"), 0);
    EXPECT_EQ(run("test \"$(soxi -s '" + take + "')\" = 48000"), 0) << take;
    EXPECT_EQ(fs::path(take).parent_path(), folder / "recordings");
}

// The first console line holding `text`, or -1.
long line_with(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    }
    return -1;
}

// An open takes the leftover it was asked for before it sweeps anything, so that no sweep, whichever numbers
// a mirror gives the folder, can remove it; an open that then fails gives it its name back and sweeps nothing.
TEST_F(ProjectOpen, AnOpenTakesALeftoverBeforeAnySweepAndGivesItBackWhenItFails) {
    const std::string dead = gone_process();
    const fs::path projects = resource_file("projects");
    const fs::path leftover = projects / (".b.kelvane.tmp-" + dead + "-0");
    const fs::path beside = projects / (".c.kelvane.tmp-" + dead + "-0");
    make_wav(fs::path(resource_file("samples")) / "kick.wav");
    struct Case {
        const char* what;
        std::string state;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"it opens", three_generators, {"RECOVERED AS 'b-recovered'", "OPENED"}},
        {"its state is broken", "{\"version\": ", {"OPEN FAILED. NOTHING CHANGES"}},
        {"it holds what this version cannot make",
         R"({"version": 4, "generators": [{"type": "generator_granular"}]})",
         {"OPEN FAILED. NOTHING CHANGES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects);
        write_text(leftover / "project.json", c.state);
        write_text(leftover / "notes.txt", "mine");
        write_text(beside / "notes.txt", "nobody's");
        left_by_killed_copy(beside);
        project_path.clear();
        osd_console_lines.clear();
        console_lines.clear();
        open_project_dialog_callback(leftover.string());
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), c.notices);
        const bool opened = c.notices.size() > 1;
        EXPECT_EQ(fs::exists(beside), !opened);
        const long taken = line_with(console_lines, "'" + leftover.string() + "', left by an interrupted copy, is");
        EXPECT_NE(taken, -1);
        if (opened) {
            EXPECT_LT(taken, line_with(console_lines, "removed '" + beside.string() + "'"));
        }
        const fs::path kept = c.notices.size() > 1 ? projects / "b-recovered.kelvane" : leftover;
        EXPECT_EQ(read_text(kept / "notes.txt"), "mine");
        EXPECT_EQ(project_path, c.notices.size() > 1 ? kept.string() : "");
        if (c.notices.size() == 1) {
            EXPECT_FALSE(fs::exists(projects / "b-recovered.kelvane"));
            EXPECT_TRUE(
                printed("'" + (projects / "b-recovered.kelvane").string() + "' is '" + leftover.string() + "' again"));
        }
    }
}

// A leftover reached by a path that does not carry its hidden name (a bind mount of the leftover folder) is
// known by what it is: it is renamed beside the real entry, in the projects folder or in the folder it is
// opened from, and another Kelvane's sweep passes it by while this one has it open. One whose maker still
// runs is not opened.
TEST_F(ProjectOpen, ALeftoverReachedWithoutItsNameIsKnownByWhatItIs) {
    const std::string dead = gone_process(), live = std::to_string(getppid());
    const fs::path projects = resource_file("projects");
    const fs::path elsewhere = temp / "elsewhere";
    make_wav(fs::path(resource_file("samples")) / "kick.wav");
    struct Case {
        const char* what;
        fs::path leftover;  // bound at `view`
        fs::path view;
        std::string inside;  // the path opened, within the view
        fs::path recovered;  // what the leftover is called then; empty: not opened
    };
    const Case cases[] = {
        {"one in the projects folder", projects / (".b.kelvane.tmp-" + dead + "-0"), temp / "view", "",
         projects / "b-recovered.kelvane"},
        {"a project inside one", projects / (".b.kelvane.tmp-" + dead + "-0"), temp / "view", "inner.kelvane",
         projects / "b-recovered.kelvane"},
        {"one beside the view, in the folder it is opened from", elsewhere / (".b.kelvane.tmp-" + dead + "-0"),
         elsewhere / "view", "", elsewhere / "b-recovered.kelvane"},
        {"one whose maker still runs", projects / (".b.kelvane.tmp-" + live + "-0"), temp / "view", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects);
        fs::remove_all(elsewhere);
        for (const fs::path& folder : {c.leftover, c.leftover / "inner.kelvane"}) {
            write_text(folder / "project.json", three_generators);
            write_text(folder / "notes.txt", "mine");
        }
        const BindMount mount(c.leftover, c.view);
        if (!mount.refused.empty()) GTEST_SKIP() << "no right to bind-mount here (" << mount.refused << ")";
        const fs::path opened = c.inside.empty() ? c.view : c.view / c.inside;
        project_path.clear();
        osd_console_lines.clear();
        warnings.clear();
        open_project_dialog_callback(opened.string());
        if (c.recovered.empty()) {
            EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                      std::vector<std::string>{"OPEN FAILED. NOTHING CHANGES"});
            EXPECT_TRUE(warned("' is a copy that process " + live + " is still making. nothing changes."));
            EXPECT_EQ(read_text(c.leftover / "notes.txt"), "mine");
            continue;
        }
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  (std::vector<std::string>{"RECOVERED AS 'b-recovered'", "OPENED"}));
        EXPECT_EQ(project_path, opened.string());
        EXPECT_FALSE(fs::exists(c.leftover));
        EXPECT_TRUE(fs::equivalent(c.recovered, c.view));
        // Another Kelvane starts with the same resource folder and opens a project beside the leftover.
        EXPECT_TRUE(another_kelvane_starts(projects));
        sweep_interrupted_project_copies(elsewhere.string());
        EXPECT_EQ(read_text(opened / "notes.txt"), "mine");
        EXPECT_EQ(read_text(c.recovered / "notes.txt"), "mine");
    }
}

// The files of a recovered copy that the crash cut short (shorter than their WAV header says) are named in
// the open's row and, whole, on the console; other small files are no samples and stay unnamed.
TEST_F(ProjectOpen, ARecoveredCopyNamesWhatTheCrashCutShort) {
    const std::string dead = gone_process();
    const fs::path projects = resource_file("projects");
    const fs::path leftover = projects / (".b.kelvane.tmp-" + dead + "-0");
    const fs::path opened = projects / "b-recovered.kelvane";
    make_wav(temp / "one.wav", 44100, "1");
    const uintmax_t whole = fs::file_size(temp / "one.wav");
    const std::string odd = "a\x01 sample with a long name";
    struct File {
        std::string path;  // within the copy
        uintmax_t kept;    // bytes the crash left
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        std::string row;
        std::vector<std::string> named;  // the console's words for each
    };
    const std::string odd_path = "samples/" + odd + ".wav";
    const std::string take = "2026-01-01_10-00-00";
    const Case cases[] = {
        {"a whole copy", {{"samples/field.wav", whole}}, "OPENED. SAMPLE 'gone' MISSING", {}},
        {"a sample cut part-way",
         {{"samples/field.wav", whole / 3}, {"samples/kick.wav", whole}},
         "OPENED. SAMPLE 'field' CUT SHORT. SAMPLE 'gone' MISSING",
         {"sample 'field' is cut short: '" + (opened / "samples/field.wav").string() +
          "' is shorter than its header says"}},
        {"a sample left empty and a take cut part-way",
         {{"samples/field.wav", whole}, {"samples/hat.wav", 0}, {"recordings/" + take + ".wav", whole / 2}},
         "OPENED. SAMPLE 'hat' CUT SHORT. RECORDING '" + shown_name(take) + "' CUT SHORT. SAMPLE 'gone' MISSING",
         {"sample 'hat' is cut short", "recording '" + take + "' is cut short: '" +
                                           (opened / "recordings" / (take + ".wav")).string() +
                                           "' is shorter than its header says"}},
        {"three samples, the first with an odd name",
         {{odd_path, whole / 2}, {"samples/field.wav", whole / 2}, {"samples/kick.wav", 20}},
         "OPENED. SAMPLES '" + shown_name(odd) + "' AND 2 MORE CUT SHORT. SAMPLE 'gone' MISSING",
         {"sample '" + escaped_control_characters(odd) + "' is cut short: '" +
          escaped_control_characters((opened / odd_path).string()) + "'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects);
        write_text(leftover / "project.json",
                   R"({"version": 4, "generators": [{"type": "generator_sampler", "sample_name": "field"},
                                                     {"type": "generator_sampler", "sample_name": "gone"}]})");
        write_text(leftover / "notes.txt", "mine");
        write_text(leftover / "samples" / "notes.txt", "mine");
        for (const File& f : c.files) {
            fs::create_directories((leftover / f.path).parent_path());
            fs::copy_file(temp / "one.wav", leftover / f.path);
            fs::resize_file(leftover / f.path, f.kept);
        }
        osd_console_lines.clear();
        warnings.clear();
        ASSERT_TRUE(open_project(leftover.string()));
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  (std::vector<std::string>{"RECOVERED AS 'b-recovered'", c.row}));
        for (const std::string& words : c.named) EXPECT_TRUE(warned(words)) << words;
        EXPECT_FALSE(warned("notes"));
    }
}

TEST_F(ProjectOpen, SetProjectPathNormalisesAndEmptiesForUntitled) {
    set_project_path((temp / "a" / ".." / "b.kelvane" / "").string());
    EXPECT_EQ(project_path, (temp / "b.kelvane").string());
    EXPECT_EQ(project_name_text.text, "b");
    set_project_path("");
    EXPECT_TRUE(project_path.empty());
    EXPECT_TRUE(project_name_text.text.empty());
    EXPECT_EQ(project_name_text.cursor, 0u);
}

}  // namespace
