// Saving projects: the written file, the used samples copied into the project, and the save
// actions' choice of folder with their fallbacks.
#include "app/project/project_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "app/entities/generator_room.h"
#include "app/media/recorder.h"
#include "app/project/project_state.h"
#include "app/project/whole_copies.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"
#include "project_test_support.h"
#include "refused_calls.h"
#include "tests/support/full_disk.h"
#include "tests/support/short_reads_mount.h"

namespace {

// Three generators; two samplers share "kick", the speech voice needs no file.
const char* const scene = R"({"version": 4, "id_counter": 31,
    "global": {"bpm": 90, "root": "D", "tune": 432, "sample": "kick"},
    "view": {"pan": {"x": 10, "y": 20}, "scale": 2, "play": false},
    "generators": [{"type": "generator_sampler", "id": 3, "sample_name": "kick"},
                   {"type": "generator_sampler", "id": 5, "sample_name": "kick"},
                   {"type": "generator_sam", "id": 8, "text": "hello"}],
    "listeners": [{"type": "listener_stereo", "id": 9}],
    "transporters": [{"type": "transporter_circle", "id": 12, "passengers": [3, 9]}]})";

class ProjectSave : public ProjectTest {
protected:
    fs::path library() const { return resource_file("samples"); }
    fs::path projects() const { return resource_file("projects"); }

    // Opens a project holding `scene` with "kick" in the library.
    fs::path open_scene(const std::string& name = "source.kelvane") {
        make_wav(library() / "kick.wav");
        const fs::path folder = make_project(name, scene);
        EXPECT_TRUE(open_project(folder.string()));
        console_lines.clear();
        warnings.clear();
        return folder;
    }

    // The folders directly inside projects, by name.
    std::set<std::string> project_folders() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(projects())) names.insert(entry.path().filename().string());
        return names;
    }

    std::set<std::string> untitled_folders() const {
        std::set<std::string> names;
        for (const std::string& name : project_folders()) {
            if (name.rfind("untitled-", 0) == 0) names.insert(name);
        }
        return names;
    }

    int count_printed(const std::string& text) const {
        int n = 0;
        for (const auto& line : console_lines) n += line.find(text) != std::string::npos;
        return n;
    }

    // What a save left: the project it ended in, the rows it showed and the warnings it gave.
    struct SaveSeen {
        std::string project;
        std::vector<std::string> rows, warnings;
    };

    // Runs `save` here or, `without_links`, in a child whose links are refused as a file system without them (FAT)
    // refuses them, and gives back what it left; nothing, with a line, where the system does not let the test refuse
    // calls.
    std::optional<SaveSeen> save_seen(bool without_links, const std::function<void()>& save) {
        const fs::path result = temp / "save-seen.txt";
        const auto body = [&] {
            osd_console_lines.clear();
            warnings.clear();
            save();
            std::ofstream out(result);
            out << project_path << "\n" << osd_console_lines.size() << "\n";
            for (const std::string& line : osd_console_lines) out << line << "\n";
            for (const std::string& line : warnings) out << line << "\n";
            return out.good();
        };
        if (!without_links) {
            EXPECT_TRUE(body());
        } else if (const int status = run_refusing(link_calls, EPERM, body); status == 77) {
            std::cout << "system calls cannot be refused here: the cases without links are left out\n";
            return std::nullopt;
        } else {
            EXPECT_EQ(status, 0);
        }
        SaveSeen seen;
        std::ifstream in(result);
        size_t rows = 0;
        std::getline(in, seen.project);
        in >> rows;
        in.ignore(1, '\n');
        for (std::string line; std::getline(in, line);)
            (seen.rows.size() < rows ? seen.rows : seen.warnings).push_back(line);
        return seen;
    }
};

TEST_F(ProjectSave, SanitizedNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"  x/y:z  ", "x-y-z"},
        {"..", ""},
        {".", ""},
        {"   ", ""},
        {"", ""},
        {"a\\b", "a-b"},
        {"\tsong\t", "\tsong\t"},
        {" .. ", ""},
        {"/", "-"},
        {"My Song", "My Song"},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(sanitize_project_name(typed), expected) << typed;
}

TEST_F(ProjectSave, FolderForNameIsAbsoluteAndNormal) {
    const fs::path previous = fs::current_path();
    fs::current_path(temp);
    EXPECT_EQ(project_folder_for_name("a/../b", "song"), (temp / "b" / "song.kelvane").string());
    fs::current_path(previous);
}

TEST_F(ProjectSave, SavedFileIsCanonicalAndReopensWithTheSameIdsAndSettings) {
    open_scene();
    const fs::path target = temp / "saved.kelvane";
    ASSERT_TRUE(save_project(target.string()));
    const fs::path file = target / "project.json";
    // jq -S finds nothing to reorder, and the layout is the canonical one; jq 1.6 would only
    // respell 1.0 as 1, which is why the text itself is compared number-blind.
    const std::string sorted = (temp / "sorted.json").string(), as_is = (temp / "as-is.json").string();
    EXPECT_EQ(run("jq -S . '" + file.string() + "' > '" + sorted + "' && jq . '" + file.string() + "' > '" + as_is +
                  "' && diff '" + sorted + "' '" + as_is + "'"),
              0);
    const std::string script = std::string(std::getenv("KELVANE_SOURCE_DIR")) + "/tests/app/project/canonical_json.py";
    EXPECT_EQ(run("python3 '" + script + "' '" + file.string() + "'"), 0);
    EXPECT_EQ(run("jq -e '.version == 4 and .id_counter == 31 and .view.play == false and "
                  "(.generators | map(.id)) == [3, 5, 8]' '" +
                  file.string() + "' > /dev/null"),
              0);

    std::vector<KelvaneEntity*> before;
    root_room.collect_contained_entities(before);
    std::vector<int> ids_before;
    for (const KelvaneEntity* e : before) ids_before.push_back(e->id);
    const KelvaneGlobalSettings settings_before = global_settings;

    ASSERT_TRUE(open_project(target.string()));
    std::vector<KelvaneEntity*> after;
    root_room.collect_contained_entities(after);
    std::vector<int> ids_after;
    for (const KelvaneEntity* e : after) ids_after.push_back(e->id);
    EXPECT_EQ(ids_after, ids_before);
    EXPECT_EQ(KelvaneEntity::id_counter, 31);
    EXPECT_FLOAT_EQ(global_settings.bpm, settings_before.bpm);
    EXPECT_FLOAT_EQ(global_settings.tune, settings_before.tune);
    EXPECT_EQ(global_settings.root, settings_before.root);
    EXPECT_EQ(global_settings.sample, "kick");
    EXPECT_FALSE(playing);
}

TEST_F(ProjectSave, SharedSampleIsCopiedOnceAndSpeechNeedsNoFile) {
    open_scene();
    const fs::path target = temp / "copy.kelvane";
    ASSERT_TRUE(save_project(target.string()));
    EXPECT_TRUE(fs::is_regular_file(target / "samples" / "kick.wav"));
    EXPECT_EQ(count_printed("copied sample '"), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(target / "samples"), fs::directory_iterator()), 1);

    // A sample the project holds already is not copied again.
    console_lines.clear();
    ASSERT_TRUE(save_project(target.string()));
    EXPECT_EQ(count_printed("copied sample '"), 0);
}

TEST_F(ProjectSave, SaveStoresTheTopLevelViewAndTransportWhileANestedRoomIsShown) {
    open_scene();
    auto* nested = new KelvaneGeneratorRoom(48000, {});
    root_room.generators.push_back(nested);
    current_room = &nested->room;
    view_pan = {7, 8, 0};
    view_scale = 4;
    playing = true;
    const fs::path target = temp / "nested.kelvane";
    ASSERT_TRUE(save_project(target.string()));
    current_room = &root_room;
    EXPECT_FLOAT_EQ(nested->room.view.pan.x, 7);
    EXPECT_FLOAT_EQ(nested->room.view.scale, 4);
    const std::string file = (target / "project.json").string();
    EXPECT_EQ(run("jq -e '.view == {\"pan\": {\"x\": 10.0, \"y\": 20.0}, \"scale\": 2.0, \"play\": true}' '" + file +
                  "' > /dev/null"),
              0);
}

TEST_F(ProjectSave, SuccessfulSaveMakesTheFolderTheOpenProject) {
    open_scene();
    const fs::path target = temp / "Final Mix.kelvane";
    ASSERT_TRUE(save_project(target.string()));
    EXPECT_EQ(project_path, target.string());
    EXPECT_EQ(project_name_text.text, "Final Mix");
    EXPECT_EQ(osd_console_lines.back(), "SAVED");
    EXPECT_TRUE(printed("saved state to '" + (target / "project.json").string() + "'"));
    EXPECT_TRUE(printed("saved project '" + target.string() + "'"));
}

TEST_F(ProjectSave, UnwritableStateFileFailsOutsideTheLockAndChangesNothing) {
    const fs::path source = open_scene();
    const fs::path target = temp / "blocked.kelvane";
    // A folder where the file should go makes the final rename fail.
    fs::create_directories(target / "project.json");
    bool lock_free_during_write = false;
    ostrel::set_warning_output_function([&](const std::string& line) {
        warnings.push_back(line);
        if (line.find("saveJSONObject") == std::string::npos) return;
        std::unique_lock<std::mutex> lock(kelvane_mutex, std::try_to_lock);
        lock_free_during_write = lock.owns_lock();
    });
    EXPECT_FALSE(save_project(target.string()));
    EXPECT_TRUE(lock_free_during_write);
    EXPECT_TRUE(warned("could not save state to '" + (target / "project.json").string() + "'"));
    EXPECT_FALSE(fs::exists(target / "samples"));
    EXPECT_EQ(project_path, source.string());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
}

TEST_F(ProjectSave, UncreatableFolderIsReported) {
    open_scene();
    write_text(temp / "file", "x");
    const fs::path target = temp / "file" / "p.kelvane";
    EXPECT_FALSE(save_project(target.string()));
    EXPECT_TRUE(warned("could not create project folder '" + target.string() + "': "));
}

TEST_F(ProjectSave, SamplesNeverLeaveTheProjectFolder) {
    open_scene();
    const fs::path outside = temp / "outside";
    fs::create_directories(outside);
    // A file there under the name of a copy that a process now gone left is not ours to remove either.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const fs::path foreign = outside / (".kick.wav.tmp-" + std::to_string(gone) + "-0");
    write_text(foreign, "RIFF");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::string warning;
    };
    const std::string not_copied =
        "could not copy sample '" + (library() / "kick.wav").string() + "' into the project: ";
    const Case cases[] = {
        // The project's samples folder is a link to somewhere else.
        {"linked-folder", [&](const fs::path& p) { fs::create_directory_symlink(outside, p / "samples"); }, not_copied},
        // ... to a folder there that is not made yet: it cannot be reached.
        {"linked-folder-to-be",
         [&](const fs::path& p) { fs::create_directory_symlink(outside / "later" / "samples", p / "samples"); },
         "could not save sample 'kick' with the project: the project's samples in '" +
             (temp / "linked-folder-to-be" / "samples").string() + "' cannot be reached: it is a link to '" +
             (outside / "later" / "samples").string() + "', where nothing is now"},
        // A dangling link where the copy would go: the project's own sample, on a drive not plugged in.
        {"dangling-link",
         [&](const fs::path& p) {
             fs::create_directories(p / "samples");
             fs::create_symlink(outside / "kick.wav", p / "samples" / "kick.wav");
         },
         "could not save sample 'kick' with the project: '" +
             (temp / "dangling-link" / "samples" / "kick.wav").string() + "' is a link to '" +
             (outside / "kick.wav").string() + "', where nothing is now"},
    };
    for (const Case& c : cases) {
        warnings.clear();
        const fs::path project = temp / c.name;
        fs::create_directories(project);
        c.prepare(project);
        copy_project_samples(project.string(), library().string(), {"kick"}, kelvane_samplers);
        EXPECT_TRUE(warned(c.warning)) << c.name;
        std::set<fs::path> there;
        for (const auto& entry : fs::directory_iterator(outside)) there.insert(entry.path());
        EXPECT_EQ(there, std::set<fs::path>{foreign}) << c.name;
    }
}

TEST_F(ProjectSave, CopyProjectRefusesToCopyIntoItself) {
    const fs::path a = make_project("a.kelvane", "{}");
    EXPECT_EQ(copy_project(a.string(), (temp / "b.kelvane").string()), (temp / "b.kelvane").string());
    EXPECT_TRUE(fs::is_regular_file(temp / "b.kelvane" / "project.json"));
    EXPECT_TRUE(printed("copied project '" + a.string() + "' to '" + (temp / "b.kelvane").string() + "'"));
    const fs::path inside = a / "untitled.kelvane";
    EXPECT_EQ(copy_project(a.string(), inside.string()), "");
    EXPECT_TRUE(warned("could not copy project '" + a.string() + "' to '" + inside.string() + "': "));
    EXPECT_FALSE(fs::exists(inside));
}

// What interrupted saves of processes that are gone left beside project.json is removed on open and
// on save, and a copy of the project takes none of them; names that only look alike stay.
TEST_F(ProjectSave, StaleSaveTempFilesAreSweptAndNeverCopied) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(getpid());
    const fs::path folder = make_project("leftovers.kelvane", scene);
    const std::vector<std::string> kept = {
        ".project.json.tmp-" + live + "-0",   // this process may be saving
        ".project.json.tmp-" + dead + "-01",  // not a name a save writes
        ".project.json.tmp-" + dead + "-1.bak",     ".other.json.tmp-" + dead + "-1",
        "samples/.project.json.tmp-" + dead + "-1",
    };
    for (const std::string& name : kept) write_text(folder / name, "{}");
    const std::string stale = ".project.json.tmp-" + dead + "-3";
    write_text(folder / stale, "{\"version\": 4, ");

    make_wav(library() / "kick.wav");
    ASSERT_TRUE(open_project(folder.string()));
    EXPECT_FALSE(fs::exists(folder / stale));
    EXPECT_TRUE(printed("removed '" + (folder / stale).string() + "', left by an interrupted save"));
    write_text(folder / stale, "{}");
    ASSERT_TRUE(save_project(folder.string()));
    EXPECT_FALSE(fs::exists(folder / stale));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;

    const fs::path copy = temp / "copy.kelvane";
    ASSERT_EQ(copy_project(folder.string(), copy.string()), copy.string());
    EXPECT_TRUE(fs::is_regular_file(copy / "project.json"));
    EXPECT_FALSE(fs::exists(copy / kept[0]));
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_TRUE(fs::exists(copy / kept[i])) << kept[i];
}

// A sample that a sampler plays and the project lacks is named when the library cannot give it: a folder that
// went away, a link to an unplugged drive, a deleted file. What the project holds, and what no sampler plays,
// stay silent.
TEST_F(ProjectSave, ASampleTheLibraryCannotGiveIsNamedOnEverySave) {
    const char* const players = R"({"version": 4, "id_counter": 20,
        "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "kick"},
                       {"type": "generator_sampler", "id": 2, "sample_name": "bell"},
                       {"type": "generator_sampler", "id": 3, "sample_name": "pad"},
                       {"type": "generator_sampler", "id": 4, "sample_name": "bell"},
                       {"type": "generator_sampler", "id": 5, "sample_name": "own"},
                       {"type": "generator_sam", "id": 6, "text": "hello"}]})";
    struct Case {
        const char* what;
        std::function<void()> break_library;
        std::string notice, reason;
    };
    const fs::path moved = temp / "moved-library";
    const std::string reading = "could not save sample 'bell' with the project: the sample library '" +
                                library().string() + "' cannot be read: ";
    const Case cases[] = {
        {"the library folder renamed", [&] { fs::rename(library(), moved); },
         "SAMPLES 'bell' AND 2 MORE NOT SAVED. SCENE SAVED", reading + "No such file or directory"},
        {"the library a link to an unplugged drive",
         [&] {
             fs::rename(library(), moved);
             fs::create_directory_symlink(temp / "unplugged" / "samples", library());
         },
         "SAMPLES 'bell' AND 2 MORE NOT SAVED. SCENE SAVED", reading + "No such file or directory"},
        {"the library a file",
         [&] {
             fs::rename(library(), moved);
             write_text(library(), "x");
         },
         "SAMPLES 'bell' AND 2 MORE NOT SAVED. SCENE SAVED", reading + "Not a directory"},
        {"one library file deleted", [&] { fs::remove(library() / "bell.wav"); },
         "SAMPLE 'bell' NOT SAVED. SCENE SAVED",
         "could not save sample 'bell' with the project: neither the project nor the sample library '" +
             library().string() + "' holds it"},
        {"nothing missing", [] {}, "SAVED", ""},
    };
    make_wav(temp / "any.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& folder : {library(), moved, projects()}) fs::remove_all(folder);
        fs::create_directories(library());
        for (const char* name : {"kick", "bell", "pad", "hat"})
            fs::copy_file(temp / "any.wav", library() / (std::string(name) + ".wav"));
        const fs::path p = make_project("p.kelvane", players);
        fs::create_directories(p / "samples");
        fs::copy_file(temp / "any.wav", p / "samples" / "own.wav");
        ASSERT_TRUE(open_project(p.string()));
        c.break_library();
        warnings.clear();
        // An earlier save's notice is not replaced by "SAVED" while the sample is still missing.
        for (int save = 0; save < 2; ++save) {
            osd_console_lines.clear();
            ASSERT_TRUE(save_project(p.string()));
            EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                      std::vector<std::string>{c.notice});
        }
        if (!c.reason.empty()) {
            EXPECT_TRUE(warned(c.reason));
        }
        EXPECT_FALSE(warned("'own'"));
        EXPECT_FALSE(warned("'hat'"));
        EXPECT_FALSE(fs::exists(p / "samples" / "hat.wav"));
        EXPECT_TRUE(fs::is_regular_file(p / "samples" / "own.wav"));
        root_room.clear();
    }
}

TEST_F(ProjectSave, SaveAsNewWithinOneSecondCountsUp) {
    open_scene();
    // Start right after a second begins, so the three saves share one time stamp.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t start = std::time(nullptr);
        while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::time_t stamp = std::time(nullptr);
        for (int i = 0; i < 3; ++i) save_project_as_new();
        if (std::time(nullptr) != stamp) {
            for (const std::string& name : untitled_folders()) fs::remove_all(projects() / name);
            continue;
        }
        char text[32];
        std::tm local{};
        localtime_r(&stamp, &local);
        std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
        const std::string stem = std::string("untitled-") + text;
        const std::set<std::string> expected = {stem + ".kelvane", stem + "-2.kelvane", stem + "-3.kelvane"};
        EXPECT_EQ(untitled_folders(), expected);
        EXPECT_EQ(project_path, (projects() / (stem + "-3.kelvane")).string());
        EXPECT_TRUE(project_name_text.text.empty());
        // The untitled copies carry the project's own files and the used samples.
        EXPECT_TRUE(fs::is_regular_file(projects() / (stem + "-2.kelvane") / "samples" / "kick.wav"));
        return;
    }
    FAIL() << "three saves never fitted into one second";
}

TEST_F(ProjectSave, UntitledWithoutProjectSavesIntoProjectsWithSamples) {
    open_scene();
    project_path.clear();
    project_name_text.text.clear();
    save_current_project();
    ASSERT_EQ(project_folders().size(), 2u);  // the opened source and the new one
    const fs::path saved = project_path;
    EXPECT_EQ(saved.parent_path(), projects());
    EXPECT_EQ(saved.filename().string().rfind("untitled-", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(saved / "project.json"));
    EXPECT_TRUE(fs::is_regular_file(saved / "samples" / "kick.wav"));
}

TEST_F(ProjectSave, TypedNameRenamesAnUntitledProject) {
    open_scene();
    save_project_as_new();
    const std::string untitled = project_path;
    project_name_text.text = "  My Song ";
    save_current_project();
    const fs::path renamed = projects() / "My Song.kelvane";
    EXPECT_EQ(project_path, renamed.string());
    EXPECT_FALSE(fs::exists(untitled));
    EXPECT_TRUE(fs::is_regular_file(renamed / "project.json"));
    EXPECT_TRUE(printed("renamed project '" + untitled + "' to '" + renamed.string() + "'"));
    EXPECT_EQ(project_name_text.text, "My Song");
}

TEST_F(ProjectSave, TypedNameCopiesANamedProjectAndLeavesItAlone) {
    const fs::path a = open_scene("a.kelvane");
    const std::string a_before = read_text(a / "project.json");
    global_settings.bpm = 150;
    project_name_text.text = "b";
    save_current_project();
    const fs::path b = projects() / "b.kelvane";
    EXPECT_EQ(project_path, b.string());
    EXPECT_EQ(read_text(a / "project.json"), a_before);
    EXPECT_EQ(run("jq -e '.global.bpm == 150' '" + (b / "project.json").string() + "' > /dev/null"), 0);
}

TEST_F(ProjectSave, TypedNameOfAnExistingFolderSavesAsNew) {
    const fs::path a = open_scene("a.kelvane");
    const fs::path taken = make_project("taken.kelvane", "{\"keep\": true}");
    project_name_text.text = "taken";
    save_current_project();
    EXPECT_TRUE(warned("'" + taken.string() + "' already exists. saving as a new project instead."));
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"OPENED", "NAME TAKEN. SAVING AS NEW", "SAVED"}));
    EXPECT_EQ(read_text(taken / "project.json"), "{\"keep\": true}");
    EXPECT_EQ(fs::path(project_path).filename().string().rfind("untitled-", 0), 0u);
    EXPECT_NE(project_path, a.string());
}

TEST_F(ProjectSave, UnusableOrUnchangedNameSavesInPlace) {
    for (const char* typed : {"", "..", "   "}) {
        const fs::path a = open_scene("in-place.kelvane");
        global_settings.bpm = 77;
        project_name_text.text = typed;
        save_current_project();
        EXPECT_EQ(project_path, a.string()) << typed;
        EXPECT_EQ(project_folders(), std::set<std::string>{"in-place.kelvane"}) << typed;
        EXPECT_EQ(run("jq -e '.global.bpm == 77' '" + (a / "project.json").string() + "' > /dev/null"), 0);
    }
}

TEST_F(ProjectSave, UntitledFolderWithoutNameSavesInPlace) {
    const fs::path untitled = open_scene("untitled-2026-01-01_00-00-00.kelvane");
    EXPECT_TRUE(project_name_text.text.empty());
    save_current_project();
    EXPECT_EQ(project_path, untitled.string());
    EXPECT_EQ(project_folders().size(), 1u);
}

TEST_F(ProjectSave, FailedSaveInPlaceFallsBackToANewProject) {
    const fs::path a = open_scene("a.kelvane");
    // The folder was replaced by a file behind the program's back.
    fs::remove_all(a);
    write_text(a, "not a folder");
    save_current_project();
    EXPECT_TRUE(warned("could not save to '" + a.string() + "'. saving as a new project instead."));
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"OPENED", "SAVE FAILED. SAVING AS NEW", "SAVED"}));
    EXPECT_EQ(fs::path(project_path).parent_path(), projects());
    EXPECT_EQ(fs::path(project_path).filename().string().rfind("untitled-", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(fs::path(project_path) / "project.json"));
}

TEST_F(ProjectSave, SaveAsNewSaysWhenTheOldFilesCouldNotCome) {
    const fs::path a = open_scene("a.kelvane");
    write_text(a / "recordings" / "take.wav", "RIFF");
    // A named pipe cannot be copied: the copy of the old folder fails part way.
    ASSERT_EQ(mkfifo((a / "pipe").c_str(), 0600), 0);
    save_project_as_new();
    EXPECT_NE(project_path, a.string());
    EXPECT_TRUE(fs::is_regular_file(fs::path(project_path) / "project.json"));
    EXPECT_EQ(osd_console_lines.back(), "SAVED WITHOUT THE OLD PROJECT'S FILES");
    EXPECT_TRUE(warned("'" + project_path + "' lacks the files of '" + a.string() +
                       "' ( recordings, samples ): copying them failed. the scene is saved."));
}

// A copy that gets fewer bytes than its source held when the copy began (the file cut meanwhile, a network or FUSE
// file system answering short) is no copy: a library sample's is left out and named, a save as new whose project
// holds one says it lacks the old project's files, and neither leaves a copy cut short behind.
TEST_F(ProjectSave, ACopyThatGetsFewerBytesThanItsSourceHeldIsNamed) {
    const fs::path real = temp / "real";
    make_wav(real / "kick.wav", 44100, "1");
    struct Case {
        const char* what;
        fs::path shown;  // where the short-reading file system shows `real`
        std::function<void()> save;
        std::vector<std::string> rows;
        std::string warning;
    };
    const fs::path project = fs::path(resource_file("projects")) / "own.kelvane";
    const fs::path target = temp / "target.kelvane";
    const std::string short_copy = "the file ended before the size it had when the copy began";
    const Case cases[] = {
        {"a library sample",
         library(),
         [&] { ASSERT_TRUE(save_project(target.string())); },
         {"SAMPLE 'kick' NOT SAVED. SCENE SAVED"},
         "could not copy sample '" + (library() / "kick.wav").string() + "' into the project: " + short_copy},
        {"the project's own sample, saved as new",
         project / "samples",
         [] { save_project_as_new(); },
         {"SAVED WITHOUT THE OLD PROJECT'S FILES", "SAMPLE 'kick' NOT SAVED. SCENE SAVED"},
         short_copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(library());
        fs::remove_all(project);
        fs::remove_all(target);
        write_text(project / "project.json", scene);
        const ShortReadsMount mount(real, c.shown, 0.5);
        if (!mount.refused.empty()) GTEST_SKIP() << mount.refused;
        ASSERT_TRUE(open_project(project.string()));
        osd_console_lines.clear();
        warnings.clear();
        c.save();
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), c.rows);
        EXPECT_TRUE(warned(c.warning)) << c.warning;
        // No copy cut short, under its name or a temporary one.
        for (const auto& entry : fs::recursive_directory_iterator(resource_file("projects"))) {
            if (entry.path().filename().string().find("kick") == std::string::npos) continue;
            if (entry.path().parent_path() == c.shown) continue;
            ADD_FAILURE() << "left behind: " << entry.path();
        }
        EXPECT_FALSE(fs::exists(target / "samples" / "kick.wav"));
        ASSERT_TRUE(open_project(make_project("elsewhere.kelvane", "{}").string()));
    }
}

// On a nearly full disk the state file fits and the sample does not: the sample is left out rather than cut
// short, the row names it instead of "SAVED", and the next save with room copies it whole.
TEST_F(ProjectSave, ASampleThatDoesNotFitIsLeftOutAndNamed) {
    open_scene();
    make_wav(library() / "kick.wav", 44100, "1");
    const fs::path target = temp / "full.kelvane";
    {
        FullDisk full(32 << 10);
        ASSERT_TRUE(save_project(target.string()));
    }
    EXPECT_TRUE(fs::is_regular_file(target / "project.json"));
    // Neither a cut copy nor a temporary file.
    EXPECT_TRUE(fs::is_empty(target / "samples"));
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"OPENED", "SAMPLE 'kick' NOT SAVED. SCENE SAVED"}));
    // The cause itself, not the generic report of a short copy.
    EXPECT_TRUE(
        warned("could not copy sample '" + (library() / "kick.wav").string() + "' into the project: File too large"));

    ASSERT_TRUE(save_project(target.string()));
    EXPECT_TRUE(read_text(target / "samples" / "kick.wav") == read_text(library() / "kick.wav"));
    EXPECT_EQ(osd_console_lines.back(), "SAVED");
}

// A project's copy that an earlier version cut short is copied again from the library, but only when the
// library holds the whole file under the same name and the copy is its beginning.
TEST_F(ProjectSave, ACopyCutShortIsRenewedOnlyFromTheWholeFile) {
    make_wav(temp / "kick.wav", 44100, "1");
    make_wav(temp / "other.wav", 22050, "1");
    const std::string whole = read_text(temp / "kick.wav"), other = read_text(temp / "other.wav");
    struct Case {
        const char* what;
        std::string library_file, library_bytes, project_file, project_bytes;
        bool renewed;
    };
    const Case cases[] = {
        {"cut part-way", "kick.wav", whole, "kick.wav", whole.substr(0, 30000), true},
        {"left empty", "kick.wav", whole, "kick.wav", "", true},
        {"the library's file cut too", "kick.wav", whole.substr(0, 60000), "kick.wav", whole.substr(0, 30000), false},
        {"another sound cut short", "kick.wav", whole, "kick.wav", other.substr(0, 30000), false},
        {"the project's own sound, whole", "kick.wav", whole, "kick.wav", other, false},
        {"under another file name", "kick.WAV", whole, "kick.wav", whole.substr(0, 30000), false},
        {"not in the library", "snare.wav", whole, "kick.wav", whole.substr(0, 30000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = temp / c.what;
        write_text(folder / "library" / c.library_file, c.library_bytes);
        write_text(folder / "p.kelvane" / "samples" / c.project_file, c.project_bytes);
        console_lines.clear();
        EXPECT_TRUE(
            copy_project_samples((folder / "p.kelvane").string(), (folder / "library").string(), {"kick"}, {}).empty());
        EXPECT_TRUE(read_text(folder / "p.kelvane" / "samples" / c.project_file) ==
                    (c.renewed ? c.library_bytes : c.project_bytes));
        EXPECT_EQ(printed("is shorter than its header says. copying it again from the library."), c.renewed);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "p.kelvane" / "samples"), fs::directory_iterator()), 1);
    }
}

// A file is cut short when it holds fewer frames than its header declares, or is cut within its header: what the open
// of a recovered copy names. A header a streaming writer left saying "length unknown" declares no count, and one whose
// sizes are still 0 declares none it falls short of.
TEST_F(ProjectSave, CutShortIsFewerFramesThanTheHeaderDeclares) {
    ASSERT_EQ(run("sox -n -r 44100 -c 1 -b 16 -t wavpcm '" + (temp / "whole.wav").string() + "' synth 0.5 sine 440"),
              0);
    ASSERT_EQ(run("sox -n -r 44100 -c 1 -t wav - synth 0.5 sine 440 2>/dev/null | cat > '" +
                  (temp / "piped.wav").string() + "'"),
              0);
    const std::string whole = read_text(temp / "whole.wav");
    std::string arecord = whole, sizes_zero = whole.substr(0, whole.size() / 2);
    arecord.replace(4, 4, std::string("\x24\x00\x00\x80", 4));
    arecord.replace(40, 4, std::string("\x00\x00\x00\x80", 4));
    sizes_zero.replace(4, 4, std::string(4, '\0'));
    sizes_zero.replace(40, 4, std::string(4, '\0'));
    ASSERT_EQ(whole.substr(36, 4), "data");
    const struct {
        const char* what;
        std::string bytes;
        bool cut;
    } cases[] = {
        {"whole", whole, false},
        {"cut at rest", whole.substr(0, whole.size() / 2), true},
        {"cut within its header", whole.substr(0, 30), true},
        {"too short for a header", whole.substr(0, 8), true},
        {"written through a pipe by sox", read_text(temp / "piped.wav"), false},
        {"arecord's length unknown, cut", arecord.substr(0, whole.size() / 2), false},
        {"its sizes still 0", sizes_zero, false},
        {"not a WAV file", "ID3" + std::string(200, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(temp / "case.wav", c.bytes);
        EXPECT_EQ(cut_short((temp / "case.wav").string()), c.cut);
    }
}

// A library sample that another program is still writing (an editor's export, whose header's sizes stay 0 until it
// is done) is not copied into the project, where it would not load: the save names it with the reason, and a save
// once the file is whole copies it. A copy of such a file that an older version made, which does not load, is copied
// again from the whole file. A file written through a pipe, whose header says "length unknown", loads whole and is
// copied.
TEST_F(ProjectSave, ALibrarySampleIsCopiedOnlyWhenItReadsWhole) {
    make_wav(temp / "whole.wav", 44100, "1");
    ASSERT_EQ(run("sox -n -r 44100 -c 1 -t wav - synth 0.5 sine 440 2>/dev/null | cat > '" +
                  (temp / "piped.wav").string() + "'"),
              0);
    const std::string whole = read_text(temp / "whole.wav"), piped = read_text(temp / "piped.wav");
    // What the editor has written so far: the header with its sizes 0, and some of the frames.
    std::string writing = whole.substr(0, whole.size() * 3 / 5);
    writing.replace(4, 4, std::string(4, '\0'));
    writing.replace(writing.find("data") + 4, 4, std::string(4, '\0'));
    struct Case {
        const char* what;
        std::string at_open, own;  // the library's bounce.wav at the open, and the project's own ("": none)
        std::string at_save;       // the library's at the first save
        std::vector<std::string> rows;
        std::string said;
        std::string kept;  // what the project holds after the first save ("": nothing)
    };
    const std::string bounce = (library() / "bounce.wav").string();
    const Case cases[] = {
        {"still being written",
         whole,
         "",
         writing,
         {"SAMPLE 'bounce' NOT SAVED. SCENE SAVED"},
         "could not copy sample '" + bounce +
             "' into the project: it does not load whole: its header declares no frames",
         ""},
        {"an older version's copy of it",
         whole,
         writing,
         whole,
         {"SAVED"},
         "does not load whole (its header declares no frames). copying it again from the library.",
         whole},
        {"written through a pipe", piped, "", piped, {"SAVED"}, "copied sample '" + bounce + "'", piped},
    };
    const char* const players = R"({"version": 4, "id_counter": 5,
        "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "bounce"}]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects());
        const fs::path p = make_project("p.kelvane", players);
        write_text(library() / "bounce.wav", c.at_open);
        if (!c.own.empty()) write_text(p / "samples" / "bounce.wav", c.own);
        ASSERT_TRUE(open_project(p.string()));
        write_text(library() / "bounce.wav", c.at_save);
        osd_console_lines.clear();
        warnings.clear();
        console_lines.clear();
        ASSERT_TRUE(save_project(p.string()));
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), c.rows);
        EXPECT_TRUE(warned(c.said) || printed(c.said)) << c.said;
        EXPECT_EQ(fs::exists(p / "samples" / "bounce.wav"), !c.kept.empty());
        if (!c.kept.empty()) {
            EXPECT_TRUE(read_text(p / "samples" / "bounce.wav") == c.kept);
        }
        // The editor done, the next save copies the whole file, and the project opens playing it.
        write_text(library() / "bounce.wav", whole);
        osd_console_lines.clear();
        ASSERT_TRUE(save_project(p.string()));
        EXPECT_EQ(osd_console_lines.back(), "SAVED");
        ASSERT_TRUE(open_project(p.string()));
        EXPECT_EQ(osd_console_lines.back(), "OPENED");
        ASSERT_TRUE(open_project(make_project("elsewhere.kelvane", "{}").string()));
    }
}

// A copy to a new name that is killed part-way never holds the name: it sits under a temporary name that the
// next start removes, and the save under the name then succeeds.
TEST_F(ProjectSave, AKilledCopyLeavesTheNameFreeAndTheNextStartSweepsIt) {
    const fs::path a = open_scene("a.kelvane");
    const std::string take(1 << 20, 'r');
    // Whether b holds every take whole: the copy ended before the kill reached it.
    const auto whole_copy = [&](int files) {
        std::error_code ec;
        for (int i = 0; i < files; ++i) {
            if (fs::file_size(projects() / "b.kelvane" / "recordings" / ("take-" + std::to_string(i) + ".wav"), ec) !=
                take.size())
                return false;
        }
        return true;
    };
    // A bigger project each time the copy ends before it could be killed.
    for (int files = 32; files <= 256; files *= 2) {
        for (int i = 0; i < files; ++i) write_text(a / "recordings" / ("take-" + std::to_string(i) + ".wav"), take);
        project_name_text.text = "b";
        const size_t before = project_folders().size();
        const pid_t child = fork();
        if (child == 0) {
            save_current_project();
            _exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        pid_t ended = 0;
        // Killed as soon as the copy has made its folder.
        while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
            if (project_folders().size() == before) continue;
            kill(child, SIGKILL);
            ended = waitpid(child, &status, 0);
            break;
        }
        ASSERT_EQ(ended, child);
        if (!WIFSIGNALED(status) || whole_copy(files)) {
            for (const std::string& name : project_folders()) {
                if (name != "a.kelvane") fs::remove_all(projects() / name);
            }
            continue;
        }
        EXPECT_FALSE(fs::exists(projects() / "b.kelvane"));
        std::set<std::string> left = project_folders();
        left.erase("a.kelvane");
        ASSERT_EQ(left.size(), 1u);
        const std::string leftover = *left.begin();
        EXPECT_EQ(leftover.rfind(".b.kelvane.tmp-" + std::to_string(child) + "-", 0), 0u) << leftover;

        // The next start comes a while later: killed before it recorded its hold, the copy's folder is swept only
        // once it has not changed for a while.
        fs::last_write_time(projects() / leftover, fs::file_time_type::clock::now() - std::chrono::hours(24));
        console_lines.clear();
        EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), 1);
        EXPECT_TRUE(printed("removed '" + (projects() / leftover).string() + "', left by an interrupted copy"));
        EXPECT_EQ(project_folders(), std::set<std::string>{"a.kelvane"});

        osd_console_lines.clear();
        save_current_project();
        const fs::path b = projects() / "b.kelvane";
        EXPECT_EQ(project_path, b.string());
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  std::vector<std::string>{"SAVED"});
        EXPECT_EQ(std::distance(fs::directory_iterator(b / "recordings"), fs::directory_iterator()), files);
        EXPECT_TRUE(read_text(b / "recordings" / "take-0.wav") == take);
        return;
    }
    FAIL() << "every copy ended before it could be killed";
}

// The sweeps remove only what interrupted copies of gone processes made: folders of projects' copies in a
// projects folder (their makers proven gone by their holds), sample files in a samples folder; never a link,
// another kind or another name. No such temporary name shows in the sample library.
TEST_F(ProjectSave, TheSweepsRemoveOnlyWhatInterruptedCopiesMade) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), live = std::to_string(getppid());
    const fs::path samples = temp / "p.kelvane" / "samples";
    make_wav(samples / "kick.wav");
    write_text(temp / "elsewhere" / "keep", "x");
    struct Entry {
        fs::path path;
        char kind;  // 'd' a folder, 'f' a file, 'l' a link to a folder
        bool removed;
    };
    const Entry entries[] = {
        {projects() / (".b.kelvane.tmp-" + dead + "-0"), 'd', true},
        {samples / (".kick.wav.tmp-" + dead + "-3"), 'f', true},
        {projects() / (".c.kelvane.tmp-" + live + "-0"), 'd', false},  // its maker still runs
        {projects() / (".d.kelvane.tmp-" + dead + "-0"), 'l', false},
        {projects() / (".e.kelvane.tmp-" + dead + "-0"), 'f', false},
        {projects() / (".f.tmp-" + dead + "-0"), 'd', false},
        {projects() / ("g.kelvane.tmp-" + dead + "-0"), 'd', false},
        {projects() / (".h.kelvane.tmp-" + dead + "-01"), 'd', false},
        {samples / (".snare.wav.tmp-" + live + "-0"), 'f', false},
        {samples / (".project.json.tmp-" + dead + "-1"), 'f', false},
        {samples / (".hat.wav.tmp-" + dead + "-2"), 'd', false},
        {samples / (".pad.wav.tmp-" + dead + "-4"), 'l', false},
    };
    for (const Entry& e : entries) {
        if (e.kind == 'd') write_text(e.path / "take.wav", "RIFF");
        // What its maker, killed, left: a record that no lock backs.
        if (e.kind == 'd' && e.removed) left_by_killed_copy(e.path);
        if (e.kind == 'f') write_text(e.path, "RIFF");
        if (e.kind == 'l') fs::create_directory_symlink(temp / "elsewhere", e.path);
    }
    EXPECT_EQ(scan_sample_folder(samples.string()),
              (std::map<std::string, std::string>{{"kick", (samples / "kick.wav").string()}}));
    EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), 1);
    EXPECT_EQ(sweep_interrupted_sample_copies(samples.string()), 1);
    for (const Entry& e : entries) EXPECT_EQ(!fs::exists(fs::symlink_status(e.path)), e.removed) << e.path;
    EXPECT_TRUE(fs::exists(temp / "elsewhere" / "keep"));
    EXPECT_TRUE(fs::is_regular_file(samples / "kick.wav"));
}

// On a full disk every save fails, its fallback too: each failure shows in the window, and neither leaves a
// folder behind (the fallback's copy of the old project held a sample of 0 bytes and no state file).
TEST_F(ProjectSave, AFullDiskSaveSaysSoAndLeavesNoFolder) {
    struct Case {
        const char* what;
        const char* project;   // opened first, with a sample of its own; null: an untitled scene
        const char* typed;     // the project name typed
        const char* fallback;  // the warning of a first save that fails before the one as a new project
    };
    const Case cases[] = {
        {"in place", "a.kelvane", "", "could not save to '"},
        {"copied to a new name", "a.kelvane", "b", "could not copy project '"},
        {"untitled under a typed name", nullptr, "night", "could not save to '"},
        {"untitled", nullptr, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(projects())) fs::remove_all(entry.path());
        fs::path opened;
        std::string state_before;
        if (c.project) {
            opened = open_scene(c.project);
            make_wav(opened / "samples" / "own.wav");
            state_before = read_text(opened / "project.json");
        }
        const std::set<std::string> before = project_folders();
        const std::string path_before = project_path;
        project_name_text.text = c.typed;
        osd_console_lines.clear();
        warnings.clear();
        {
            FullDisk full;
            save_current_project();
        }
        std::vector<std::string> notices{"SAVE FAILED. NOTHING SAVED"};
        if (c.fallback) {
            notices.insert(notices.begin(), "SAVE FAILED. SAVING AS NEW");
            EXPECT_TRUE(warned(c.fallback));
        }
        // A copy names the cause, not the generic report of a short copy.
        if (c.project) {
            EXPECT_TRUE(warned("': File too large"));
        }
        EXPECT_FALSE(warned("Input/output error"));
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), notices);
        EXPECT_TRUE(warned("could not save the project to '"));
        // Only the folders that were there before; the open project and its file as they were.
        EXPECT_EQ(project_folders(), before);
        EXPECT_EQ(project_path, path_before);
        if (c.project) {
            EXPECT_EQ(read_text(opened / "project.json"), state_before);
        }
        root_room.clear();
        project_path.clear();
    }
}

// A folder of the name an interrupted copy uses, whose maker is gone, is kept while a path being opened is or
// lies within it, or while it is the open project, whichever path reaches it: a link, a mirror that shows it
// under other numbers (a FUSE file system, another spelling on one that ignores case), or a bind mount of the
// projects folder, which no comparison of path names can see through.
class SweepKeeps : public ProjectSave {
protected:
    struct Case {
        const char* what;
        std::function<void()> open;
        bool sweeps = true;  // whether the other leftover is swept: an open that is refused sweeps nothing
    };

    void SetUp() override {
        ProjectSave::SetUp();
        const pid_t child = fork();
        if (child == 0) _exit(0);
        ASSERT_GT(child, 0);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        dead = std::to_string(child);
        name = ".b.kelvane.tmp-" + dead + "-0";
        leftover = projects() / name;
        link = temp / "look.kelvane";
        make_wav(library() / "kick.wav");
    }

    // Each case on a fresh leftover (a project inside it, a link to it) beside another that nothing opens and
    // a project that fails to open: the first stays whole, the other goes.
    void expect_kept(const std::vector<Case>& cases) {
        const fs::path other = projects() / (".c.kelvane.tmp-" + dead + "-0");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const auto& entry : fs::directory_iterator(projects())) fs::remove_all(entry.path());
            fs::remove(link);
            for (const fs::path& folder : {leftover, other}) {
                write_text(folder / "project.json", scene);
                write_text(folder / "notes.txt", "mine");
                make_wav(folder / "samples" / "kick.wav");
                left_by_killed_copy(folder);
            }
            write_text(leftover / "inner.kelvane" / "project.json", scene);
            write_text(projects() / "broken.kelvane" / "project.json", "{\"version\": ");
            fs::create_directory_symlink(leftover, link);
            c.open();
            EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");
            EXPECT_EQ(read_text(leftover / "project.json"), scene);
            EXPECT_TRUE(fs::is_regular_file(leftover / "samples" / "kick.wav"));
            // A leftover that nothing opens still goes.
            EXPECT_EQ(fs::exists(other), !c.sweeps);
            root_room.clear();
            set_project_path("");
        }
    }

    std::string dead, name;
    fs::path leftover, link;
};

TEST_F(SweepKeeps, AFolderBeingOpenedIsNeverSwept) {
    // What a mirror shows: the same name, other numbers.
    const fs::path mirror = temp / "mirror" / name;
    const auto mirrored = [&] {
        fs::remove_all(mirror.parent_path());
        fs::create_directories(mirror.parent_path());
        fs::copy(leftover, mirror, fs::copy_options::recursive);
    };
    std::string shouted = name;
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expect_kept({
        {"through a link, at the start",
         [&] { sweep_interrupted_project_copies(projects().string(), {link.string()}); }},
        {"a project inside it, at the start",
         [&] { sweep_interrupted_project_copies(projects().string(), {(leftover / "inner.kelvane").string()}); }},
        {"through a mirror, at the start",
         [&] {
             mirrored();
             sweep_interrupted_project_copies(projects().string(), {mirror.string()});
         }},
        {"a project inside it through a mirror, at the start",
         [&] {
             mirrored();
             sweep_interrupted_project_copies(projects().string(), {(mirror / "inner.kelvane").string()});
         }},
        {"spelled in capitals, at the start",
         [&] { sweep_interrupted_project_copies(projects().string(), {(projects() / shouted).string()}); }},
        {"the open project through a mirror, while a sibling fails to open",
         [&] {
             mirrored();
             set_project_path(mirror.string());
             EXPECT_FALSE(open_project((projects() / "broken.kelvane").string()));
         },
         false},
    });
}

TEST_F(SweepKeeps, AFolderBeingOpenedThroughABindMountIsNeverSwept) {
    const fs::path second = temp / "second";
    const BindMount mount(projects(), second);
    if (!mount.refused.empty()) GTEST_SKIP() << "no right to bind-mount here (" << mount.refused << ")";
    expect_kept({
        {"through the bind mount, at the start",
         [&] { sweep_interrupted_project_copies(projects().string(), {(second / name).string()}); }},
        {"a project inside it through the bind mount, at the start",
         [&] { sweep_interrupted_project_copies(projects().string(), {(second / name / "inner.kelvane").string()}); }},
        {"the open project, while a sibling through the bind mount fails to open",
         [&] {
             set_project_path(leftover.string());
             EXPECT_FALSE(open_project((second / "broken.kelvane").string()));
             EXPECT_EQ(project_path, leftover.string());
         },
         false},
        {"the open project reached through the bind mount, while a sibling fails to open",
         [&] {
             set_project_path((second / name).string());
             EXPECT_FALSE(open_project((projects() / "broken.kelvane").string()));
         },
         false},
        {"the open project, at the start",
         [&] {
             set_project_path(leftover.string());
             sweep_interrupted_project_copies((second).string());
             sweep_interrupted_project_copies(projects().string());
         }},
    });
}

// Holds a write lease on a file: another process that opens it waits inside open() until the lease goes,
// and the kernel tells this thread (SIGIO) the moment one does. A copy can so be held at a known point.
class HeldFile {
public:
    explicit HeldFile(const fs::path& path) {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        pthread_sigmask(SIG_BLOCK, &io, &old_mask);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::syscall(SYS_gettid))};
        held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 && fcntl(fd, F_SETOWN_EX, &owner) == 0;
    }
    ~HeldFile() {
        release();
        // A notice that came after all is taken away before SIGIO is let through again.
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        const timespec now{0, 0};
        while (sigtimedwait(&io, nullptr, &now) == SIGIO) {
        }
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Whether another process opened the file within the time (a safety net, not a pause).
    bool opened_by_another(int seconds) {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        const timespec limit{seconds, 0};
        return sigtimedwait(&io, nullptr, &limit) == SIGIO;
    }
    void release() {
        if (fd < 0) return;
        fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
        fd = -1;
    }

    bool held = false;

private:
    int fd = -1;
    sigset_t old_mask{};
};

// Two processes that save to one name: the second never writes into the folder the first made, nor lands its
// copy there; it takes the next free name and says so. The first is held inside its copy (a file of the
// project is leased) while its copy sits under its temporary name, so the other always comes between its
// choice of the name and its landing, however fast the disk (a tmpfs) and however few the processors.
TEST_F(ProjectSave, TwoSavesRacingForOneNameEachGetAFolderOfTheirOwn) {
    struct Case {
        const char* what;
        const char* first_typed;           // the name the first (copying) process saves to; "" as new
        std::function<void()> second;      // what the other process does meanwhile
        const char* first_lands;           // a prefix of where the first project goes
        std::vector<std::string> notices;  // the first's rows
    };
    const Case cases[] = {
        {"as new, against an untitled first save",
         "",
         [&] {
             project_path.clear();
             save_project_as_new();
         },
         "untitled-",
         {"SAVED"}},
        {"as new, against another copy as new",
         "",
         [&] {
             ASSERT_TRUE(open_project(make_project("c.kelvane", scene).string()));
             save_project_as_new();
         },
         "untitled-",
         {"SAVED"}},
        {"to a typed name, against an untitled save to the same name",
         "b",
         [&] {
             project_path.clear();
             project_name_text.text = "b";
             save_current_project();
         },
         "untitled-",
         {"NAME TAKEN. SAVING AS NEW", "SAVED"}},
    };
    const fs::path result = temp / "first.txt";
    constexpr int files = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool raced = false;
        // Untitled names carry the second: when the clock moved on to another second between the two choices, the
        // names differ and the round is made again.
        for (int round = 0; round < 5 && !raced; ++round) {
            for (const auto& entry : fs::directory_iterator(projects())) fs::remove_all(entry.path());
            fs::remove(result);
            const fs::path a = open_scene("a.kelvane");
            for (int i = 0; i < files; ++i)
                write_text(a / "recordings" / ("take-" + std::to_string(i) + ".wav"), std::string(1 << 16, 'r'));
            global_settings.bpm = 111;
            project_name_text.text = c.first_typed;
            osd_console_lines.clear();
            int go[2];
            ASSERT_EQ(pipe(go), 0);
            const pid_t first = fork();
            if (first == 0) {
                char byte = 0;
                close(go[1]);
                if (read(go[0], &byte, 1) != 1) _exit(2);
                if (*c.first_typed) {
                    save_current_project();
                } else {
                    save_project_as_new();
                }
                std::ofstream out(result);
                out << project_path << "\n";
                for (const std::string& line : osd_console_lines) out << line << "\n";
                out.close();
                _exit(0);
            }
            ASSERT_GT(first, 0);
            close(go[0]);
            // Leased after the fork, so that the first holds no descriptor of the lease's own.
            HeldFile held(a / "recordings" / "take-0.wav");
            if (!held.held) {
                // NFS, some FUSE and overlay mounts, leases turned off, another process holding the file open.
                const int error = errno;
                close(go[1]);
                waitpid(first, nullptr, 0);
                GTEST_SKIP() << "no write lease can be taken on '" << (a / "recordings" / "take-0.wav").string()
                             << "' (" << strerror(error) << "): the first save cannot be held inside its copy";
            }
            ASSERT_EQ(write(go[1], "g", 1), 1);
            close(go[1]);
            const bool waiting = held.opened_by_another(120);
            const std::string temporary = std::string(".") + (*c.first_typed ? "b.kelvane" : "untitled-");
            std::string chosen;
            for (const std::string& name : project_folders()) {
                if (name.rfind(temporary, 0) == 0 &&
                    name.find(".tmp-" + std::to_string(first) + "-") != std::string::npos)
                    chosen = name;
            }
            if (waiting && !chosen.empty()) {
                global_settings.bpm = 33;
                c.second();
                raced = fs::exists(projects() / chosen.substr(1, chosen.find(".tmp-") - 1));
            }
            held.release();
            int status = 0;
            ASSERT_EQ(waitpid(first, &status, 0), first);
            ASSERT_TRUE(waiting) << "the first save never opened the leased take";
            ASSERT_FALSE(chosen.empty()) << "no temporary folder of the first save while its copy waited";
            const fs::path second = project_path;
            project_name_text.text.clear();
            if (!raced) continue;
            ASSERT_TRUE(WIFEXITED(status));
            std::ifstream in(result);
            std::string first_path, line;
            std::getline(in, first_path);
            std::vector<std::string> notices;
            while (std::getline(in, line)) notices.push_back(line);
            // Each process in a folder of its own, holding its own scene; the first's with its recordings.
            EXPECT_EQ(second, projects() / chosen.substr(1, chosen.find(".tmp-") - 1));
            EXPECT_NE(first_path, second.string());
            EXPECT_EQ(fs::path(first_path).parent_path(), projects());
            EXPECT_EQ(fs::path(first_path).filename().string().rfind(c.first_lands, 0), 0u) << first_path;
            EXPECT_EQ(notices, c.notices);
            EXPECT_EQ(run("jq -e '.global.bpm == 111' '" + first_path + "/project.json' > /dev/null"), 0);
            EXPECT_EQ(run("jq -e '.global.bpm != 111' '" + (second / "project.json").string() + "' > /dev/null"), 0);
            std::error_code ec;
            EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(first_path) / "recordings", ec),
                                    fs::directory_iterator()),
                      files);
            EXPECT_FALSE(fs::exists(second / "recordings"));
            // No temporary folder is left.
            for (const std::string& folder : project_folders()) EXPECT_NE(folder[0], '.') << folder;
        }
        EXPECT_TRUE(raced) << "the other save never took the name the first had chosen";
        root_room.clear();
        project_path.clear();
    }
}

// A rename to a name that is taken fails, whatever is there: an empty folder too, which a plain rename replaces.
TEST_F(ProjectSave, ARenameNeverReplacesWhatIsThere) {
    const fs::path from = temp / "from.kelvane";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool lands;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"an empty folder", [](const fs::path& p) { fs::create_directories(p); }, false},
        {"a folder", [](const fs::path& p) { write_text(p / "project.json", "{}"); }, false},
        {"a file", [](const fs::path& p) { write_text(p, "x"); }, false},
        {"a dangling link", [&](const fs::path& p) { fs::create_directory_symlink(temp / "nowhere", p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path to = temp / (std::string(c.what) + ".kelvane");
        write_text(from / "project.json", c.what);
        c.make(to);
        std::error_code ec;
        rename_without_replacing(from.string(), to.string(), ec);
        EXPECT_EQ(!ec, c.lands) << ec.message();
        EXPECT_EQ(name_taken(ec), !c.lands);
        EXPECT_EQ(fs::exists(from / "project.json"), !c.lands);
        if (c.lands) {
            EXPECT_EQ(read_text(to / "project.json"), c.what);
        }
        fs::remove_all(from);
        claim_new_folder(to.string(), ec);
        EXPECT_TRUE(name_taken(ec));
    }
}

// A re-save of a project whose copies are all whole opens none of them (it compares sizes): counted by the
// kernel, which reports every open of a file in the samples folder.
TEST_F(ProjectSave, ASaveOfWholeCopiesOpensNoneOfThem) {
    make_wav(temp / "any.wav");
    std::string generators;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "s" + std::to_string(i);
        fs::copy_file(temp / "any.wav", library() / (name + ".wav"));
        generators += std::string(i ? ", " : "") + R"({"type": "generator_sampler", "id": )" + std::to_string(i + 1) +
                      R"(, "sample_name": ")" + name + "\"}";
    }
    const fs::path p =
        make_project("many.kelvane", R"({"version": 4, "id_counter": 300, "generators": [)" + generators + "]}");
    ASSERT_TRUE(open_project(p.string()));
    ASSERT_TRUE(save_project(p.string()));
    ASSERT_EQ(std::distance(fs::directory_iterator(p / "samples"), fs::directory_iterator()), 200);

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (p / "samples").c_str(), IN_OPEN), 0);
    osd_console_lines.clear();
    ASSERT_TRUE(save_project(p.string()));
    EXPECT_EQ(osd_console_lines.back(), "SAVED");
    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && !(event->mask & IN_ISDIR)) opened.push_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(opened, std::vector<std::string>{}) << opened.size() << " copies opened";
}

// A save that copies the project while a take is recorded into it ends the take first, as the record key
// does: the copy (the open project now) and the old folder both hold it whole, as one valid file. So it does
// when the project's recordings folder is a link to another folder of the project, which the copy holds too. A
// take in a folder out of the project, which the copy only links to, records on.
TEST_F(ProjectSave, ASaveThatCopiesTheProjectEndsTheTakeFirst) {
    struct Case {
        const char* what;
        const char* project;
        std::function<void()> save;
        std::vector<std::string> notices;
        const char* recordings = nullptr;  // where a link "recordings" leads: "within", "out"
    };
    const Case cases[] = {
        {"as new", "a.kelvane", [] { save_project_as_new(); }, {"RECORD OFF", "SAVED"}},
        {"to a typed name",
         "b.kelvane",
         [] {
             project_name_text.text = "c";
             save_current_project();
         },
         {"RECORD OFF", "SAVED"}},
        {"as new, the recordings in another folder of the project",
         "e.kelvane",
         [] { save_project_as_new(); },
         {"RECORD OFF", "SAVED"},
         "within"},
        {"to a typed name, the recordings in another folder of the project",
         "f.kelvane",
         [] {
             project_name_text.text = "g";
             save_current_project();
         },
         {"RECORD OFF", "SAVED"},
         "within"},
        {"as new, the recordings out of the project", "h.kelvane", [] { save_project_as_new(); }, {"SAVED"}, "out"},
        // Naming an untitled project moves its folder, the take along with it, and records on; the copy that
        // follows still ends it.
        {"as new after naming moved the take",
         "untitled-2026-01-01_00-00-00.kelvane",
         [] {
             project_name_text.text = "d";
             save_current_project();
             save_project_as_new();
         },
         {"SAVED", "RECORD OFF", "SAVED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_scene(c.project);
        const std::string links = c.recordings ? c.recordings : "";
        const fs::path elsewhere = links == "out" ? temp / "takes" / c.project : fs::path(project_path) / "takes";
        if (!links.empty()) {
            fs::create_directories(elsewhere);
            fs::create_directory_symlink(links == "out" ? elsewhere : "takes", fs::path(project_path) / "recordings");
        }
        fs::create_directories(fs::path(project_path) / "recordings");
        const fs::path take = fs::path(project_path) / "recordings" / "take.wav";
        ASSERT_TRUE(recorder.start(take.string(), 48000));
        std::atomic<bool> on{true};
        std::thread device([&] {
            std::vector<float> left(512, 0.25f), right(512, -0.25f);
            while (on.load()) {
                recorder.append_block(left.data(), right.data(), 512);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // Some of the take has reached the file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fs::file_size(take) < 100000 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        osd_console_lines.clear();
        const std::string old_folder = project_path;
        c.save();
        // Where the take went when naming moved the folder.
        const std::string left_in = osd_console_lines.size() > 2 ? (projects() / "d.kelvane").string() : old_folder;
        const bool still_recording = recorder.is_recording();
        recorder.stop();
        on = false;
        device.join();
        EXPECT_EQ(still_recording, links == "out");
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()), c.notices);
        ASSERT_NE(project_path, left_in);
        const fs::path left = fs::path(left_in) / "recordings" / "take.wav";
        const fs::path copy = fs::path(project_path) / "recordings" / "take.wav";
        const std::string frames = std::to_string(recorder.frames_in_file());
        EXPECT_GT(recorder.frames_in_file(), 0u);
        for (const fs::path& file : {left, copy}) {
            EXPECT_EQ(run("test \"$(soxi -s '" + file.string() + "')\" = " + frames), 0) << file;
            EXPECT_EQ(run("sox -V2 '" + file.string() + "' -n 2>&1 | grep -q . && exit 1 || exit 0"), 0) << file;
        }
        EXPECT_TRUE(read_text(left) == read_text(copy));
        if (!links.empty()) {
            EXPECT_TRUE(fs::is_regular_file(elsewhere / "take.wav"));
            EXPECT_EQ(fs::read_symlink(fs::path(project_path) / "recordings"), links == "out" ? elsewhere : "takes");
        }
        root_room.clear();
        project_path.clear();
        project_name_text.text.clear();
    }
}

// Naming an untitled project moves its folder and the take being recorded in it, which records on: the recorder
// names the take where it now is, so its end is reported there. A take reached through a link to a folder
// elsewhere is reached through the moved link.
TEST_F(ProjectSave, NamingAnUntitledProjectWhileRecordingNamesTheTakeWhereItIs) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "the recordings kept elsewhere" : "the recordings in the project");
        open_scene("untitled-2026-01-01_00-00-00.kelvane");
        const fs::path elsewhere = temp / "takes-elsewhere";
        if (linked) {
            fs::create_directories(elsewhere);
            fs::create_directory_symlink(elsewhere, fs::path(project_path) / "recordings");
        }
        fs::create_directories(fs::path(project_path) / "recordings");
        ASSERT_TRUE(recorder.start((fs::path(project_path) / "recordings" / "take.wav").string(), 48000));
        project_name_text.text = "named";
        save_current_project();
        const std::string named = (projects() / "named.kelvane" / "recordings" / "take.wav").string();
        EXPECT_EQ(project_path, (projects() / "named.kelvane").string());
        EXPECT_TRUE(recorder.is_recording());
        EXPECT_EQ(recorder.path(), named);
        EXPECT_TRUE(fs::is_regular_file(recorder.path()));
        EXPECT_EQ(count_printed("the take being recorded is now '" + named + "'"), 1);
        recorder.stop();
        root_room.clear();
        project_path.clear();
        project_name_text.text.clear();
        fs::remove_all(projects() / "named.kelvane");
    }
}

// The files a copy holds, by the names they are reached by (links followed).
std::set<std::string> names_in(const fs::path& copy) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(copy, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
        // The hold of the open project is none of its files.
        if (it->is_regular_file() && !is_hold_file(it->path().filename().string()))
            names.insert(it->path().lexically_relative(copy).string());
    }
    return names;
}

// What was opened or read in some folders, the folders themselves and their entries, while it lives: the kernel
// reports every open and read there.
class OpenedIn {
public:
    explicit OpenedIn(const std::vector<fs::path>& folders) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const fs::path& folder : folders) {
            const int watch = inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_ACCESS);
            if (watch >= 0) watched[watch] = folder;
        }
    }
    ~OpenedIn() { close(fd); }
    OpenedIn(const OpenedIn&) = delete;
    OpenedIn& operator=(const OpenedIn&) = delete;

    bool watching(size_t folders) const { return fd >= 0 && watched.size() == folders; }
    std::set<std::string> seen() {
        std::set<std::string> paths;
        alignas(inotify_event) char buffer[1 << 16];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->mask & (IN_OPEN | IN_ACCESS))
                    paths.insert((watched[event->wd] / (event->len > 0 ? event->name : "")).string());
                at += sizeof(inotify_event) + event->len;
            }
        }
        return paths;
    }

private:
    int fd;
    std::map<int, fs::path> watched;
};

// What an entry is, as a copy of it is compared: "dir", "file", "-> " and the text of a link, or "" for nothing.
std::string kind_of(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "-> " + fs::read_symlink(path).string();
    if (fs::is_directory(status)) return "dir";
    return fs::is_regular_file(status) ? "file" : "";
}

// The files stored in a folder, links not followed.
std::set<std::string> stored_in(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_symlink() && entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder));
    }
    return files;
}

// A save as new copies each name of the project as what it is there. A folder stays a folder and a file a file,
// whatever order the folder lists them in. A link stays a link: one that leads within the project (however it
// is spelled: by the project's own path, up and back, through another link, to the project itself, to nothing
// there) leads to the same place within the copy, and one that leads out stays a link to the same place, absolute
// where its text was relative, and nothing it leads to is opened. So removing a link in the copy (rm -r) removes
// no file, as in the project. Where the file system makes no links, a folder within the project is copied again
// and every other link is left out with a warning that names it; nothing outside is read there either. What the
// copy reads, copy_reaches_file says beforehand: the project's own files, nothing outside.
TEST_F(ProjectSave, ACopyKeepsEachNameAsWhatItIs) {
    const fs::path away = fs::canonical(temp) / "away", outside = fs::canonical(temp) / "outside";
    const fs::path p = away / "a.kelvane";
    const fs::path shm = fs::path("/dev/shm") / temp.filename();
    std::error_code shm_ec;
    const bool other_drive = fs::create_directory(shm, shm_ec);
    struct Name {
        std::string name;
        std::string made;           // "dir", "file", or "-> " and the text of a link
        std::string copied;         // what the copy holds there, as kind_of says
        std::string without_links;  // the same where the file system makes no links
    };
    struct Case {
        const char* what;
        std::vector<Name> names;
        std::string row = "SAVED";  // the save's only row
        std::string row_without_links = "SAVED";
    };
    // "@" stands for the project, "#" for the folder outside it.
    const std::vector<Case> cases = {
        {"a link beside a folder", {{"samples", "dir", "dir", "dir"}, {"x", "-> samples", "-> samples", "dir"}}},
        // The same with the names the other way: a folder lists names in an order of its own (by a hash of the
        // name on ext4), so that one of the two lists the folder first and the other the link.
        {"a link beside a folder, the names the other way",
         {{"x", "dir", "dir", "dir"}, {"samples", "-> x", "-> x", "dir"}}},
        {"recordings -> samples",
         {{"samples", "dir", "dir", "dir"}, {"recordings", "-> samples", "-> samples", "dir"}}},
        {"a chain of links",
         {{"samples", "dir", "dir", "dir"},
          {"b", "-> samples", "-> samples", "dir"},
          {"a", "-> b", "-> samples", "dir"}}},
        {"a link from a sub-folder",
         {{"samples", "dir", "dir", "dir"},
          {"inner", "dir", "dir", "dir"},
          {"inner/again", "-> ../samples", "-> ../samples", "dir"}}},
        {"links to the project itself",
         {{"samples", "dir", "dir", "dir"},
          {"up", "-> .", "-> .", ""},
          {"samples/back", "-> ..", "-> ..", ""},
          {"self", "-> @", "-> .", ""}}},
        {"other spellings of a folder within",
         {{"samples", "dir", "dir", "dir"},
          {"y", "-> ../a.kelvane/samples", "-> samples", "dir"},
          {"z", "-> @/samples", "-> samples", "dir"},
          {"w", "-> samples/../samples", "-> samples", "dir"}}},
        {"a link to a file within",
         {{"samples", "dir", "dir", "dir"}, {"current.txt", "-> samples/take.txt", "file", "file"}}},
        {"a private folder elsewhere",
         {{"samples", "dir", "dir", "dir"},
          {"notes", "-> #/ssh", "-> #/ssh", ""},
          {"key", "-> #/ssh/id", "-> #/ssh/id", ""}}},
        // Beside the copy there is a folder of that name too: the relative text would lead there.
        {"a relative link out",
         {{"samples", "dir", "dir", "dir"}, {"secret", "-> ../secret", "-> " + (away / "secret").string(), ""}}},
        {"two links to one folder elsewhere",
         {{"samples", "dir", "dir", "dir"},
          {"f1", "-> #/films", "-> #/films", ""},
          {"f2", "-> ../../outside/films", "-> #/films", ""}}},
        {"up and out through a link within",
         {{"samples", "dir", "dir", "dir"},
          {"x", "-> samples", "-> samples", "dir"},
          {"via", "-> x/../..", "-> " + away.string(), ""}}},
        {"the whole system",
         {{"samples", "dir", "dir", "dir"}, {"root", "-> /", "-> /", ""}, {"proc", "-> /proc", "-> /proc", ""}}},
        {"links to nothing",
         {{"samples", "dir", "dir", "dir"},
          {"gone", "-> nothing", "-> nothing", ""},
          {"deep", "-> samples/later/take.txt", "-> samples/later/take.txt", ""},
          {"gone-out", "-> ../nothing", "-> " + (away / "nothing").string(), ""}}},
        {"loops of links",
         {{"samples", "dir", "dir", "dir"},
          {"l1", "-> l2", "-> l2", ""},
          {"l2", "-> l1", "-> l1", ""},
          {"l3", "-> l3", "-> l3", ""}}},
        {"the samples folder elsewhere",
         {{"samples", "-> #/shared", "-> #/shared", "dir"}},
         "SAMPLE 'kick' NOT SAVED. SCENE SAVED"},
    };
    std::vector<Case> all = cases;
    if (other_drive) {
        all.push_back({"a folder on another drive",
                       {{"samples", "dir", "dir", "dir"}, {"shm", "-> " + shm.string(), "-> " + shm.string(), ""}}});
    }
    bool refused = true;
    open_scene();
    // The first cases, a link beside the folder it leads to, are made in both orders too: a folder that lists its
    // entries in the order they were made lists the link first in one of them.
    const size_t second_ways = 3;
    for (size_t i = 0; i < all.size(); ++i) {
        const Case& c = all[i];
        for (const bool reversed : {false, true}) {
            for (const bool without_links : {false, true}) {
                if (reversed && i >= second_ways) continue;
                SCOPED_TRACE(std::string(c.what) + (reversed ? ", made in the other order" : "") +
                             (without_links ? ", on a file system without links" : ""));
                if (without_links && !refused) continue;
                for (const auto& entry : fs::directory_iterator(projects())) {
                    if (entry.path().filename() != "source.kelvane") fs::remove_all(entry.path());
                }
                fs::remove_all(away);
                fs::remove_all(outside);
                write_text(outside / "ssh" / "id", "private key");
                fs::permissions(outside / "ssh" / "id", fs::perms::owner_read | fs::perms::owner_write);
                write_text(outside / "films" / "film.txt", "film");
                fs::create_directories(outside / "shared");
                write_text(away / "secret" / "secret.txt", "secret");
                write_text(projects() / "secret" / "decoy.txt", "decoy");
                if (other_drive) write_text(shm / "far.txt", "far");
                write_text(p / "project.json", scene);
                std::vector<Name> names = c.names;
                if (reversed) std::reverse(names.begin(), names.end());
                for (const Name& n : names) {
                    if (n.made == "dir") {
                        fs::create_directories(p / n.name);
                        write_text(p / n.name / "take.txt", n.name);
                    } else {
                        std::string to = n.made.substr(3);
                        if (to[0] == '@') to = p.string() + to.substr(1);
                        if (to[0] == '#') to = outside.string() + to.substr(1);
                        fs::create_directories((p / n.name).parent_path());
                        fs::create_symlink(to, p / n.name);
                    }
                }
                set_project_path(p.string());

                OpenedIn opened({outside, outside / "ssh", outside / "films", away, away / "secret", shm});
                ASSERT_TRUE(opened.watching(other_drive ? 6 : 5));
                EXPECT_TRUE(copy_reaches_file(p.string(), (p / "project.json").string()));
                for (const fs::path& file : {outside / "ssh" / "id", outside / "films" / "film.txt",
                                             away / "secret" / "secret.txt", shm / "far.txt"}) {
                    EXPECT_FALSE(copy_reaches_file(p.string(), file.string())) << file;
                }
                const std::optional<SaveSeen> saved = save_seen(without_links, save_project_as_new);
                if (!saved) {
                    refused = false;
                    continue;
                }
                std::set<std::string> seen = opened.seen();
                seen.erase(p.string());  // the project, and the copy's listing of it
                // A samples folder out of the project is looked into by the save, as before, and gets nothing.
                seen.erase((outside / "shared").string());
                EXPECT_EQ(seen, std::set<std::string>{});

                const std::string& copy = saved->project;
                ASSERT_FALSE(saved->rows.empty());
                EXPECT_EQ(saved->rows.front(), without_links ? c.row_without_links : c.row);
                std::string said;
                for (size_t i = 1; i < saved->rows.size(); ++i) said += saved->rows[i] + "\n";
                for (const std::string& line : saved->warnings) said += line + "\n";
                ASSERT_NE(copy, p.string());
                ASSERT_EQ(fs::path(copy).parent_path(), projects());
                for (const Name& n : c.names) {
                    std::string expected = without_links ? n.without_links : n.copied;
                    if (expected.starts_with("-> #")) expected = "-> " + outside.string() + expected.substr(4);
                    EXPECT_EQ(kind_of(fs::path(copy) / n.name), expected) << n.name;
                    if (expected.empty()) {
                        EXPECT_NE(said.find("'" + (p / n.name).string() + "' "), std::string::npos) << said;
                    }
                }
                // What lies outside the project stays as it was, and nothing of it is in the copy.
                EXPECT_EQ(stored_in(outside), (std::set<std::string>{"ssh/id", "films/film.txt"}));
                for (const std::string& file : stored_in(copy)) {
                    const std::string bytes = read_text(fs::path(copy) / file);
                    EXPECT_TRUE(bytes != "private key" && bytes != "film" && bytes != "secret" && bytes != "decoy")
                        << file;
                }
                // Removing any link of the copy, as rm does it, removes no file of it.
                const std::set<std::string> files = stored_in(copy);
                std::string links;
                for (const auto& entry : fs::recursive_directory_iterator(copy)) {
                    if (entry.is_symlink()) links += " '" + entry.path().string() + "'";
                }
                if (!links.empty()) {
                    EXPECT_EQ(run("rm -r" + links), 0);
                }
                EXPECT_EQ(stored_in(copy), files);
            }
        }
    }
    fs::remove_all(shm, shm_ec);
}

// A folder that the project reaches by a second way (a link beside it) is in a copy under every name, whatever
// order its folder lists them in, and on a file system without links too: the project saved as new plays its own
// take, not the library's older sample of that name. What the copy holds, copy_reaches_file says beforehand: yes
// for the take under each name, no for a file no link leads to.
TEST_F(ProjectSave, ASecondWayToAFolderComesAlongUnderEveryName) {
    make_wav(temp / "take.wav", 44100, "0.2");
    make_wav(library() / "mytake.wav", 22050, "0.05");
    write_text(temp / "elsewhere" / "other.wav", "not the project's");
    const std::string take = read_text(temp / "take.wav"), older = read_text(library() / "mytake.wav");
    const char* const plays = R"({"version": 4, "id_counter": 2,
        "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "mytake"}]})";
    struct Layout {
        const char* what;
        fs::path holder;                                         // the folder that holds the take
        std::vector<std::pair<std::string, std::string>> links;  // name in the project -> where it leads
        std::vector<std::string> names;                          // where the project has the take
    };
    const Layout layouts[] = {
        {"recordings -> samples",
         "samples",
         {{"recordings", "samples"}},
         {"samples/mytake.wav", "recordings/mytake.wav"}},
        {"x -> samples", "samples", {{"x", "samples"}}, {"samples/mytake.wav", "x/mytake.wav"}},
    };
    bool refused = true;
    for (const Layout& l : layouts) {
        for (const bool links_first : {false, true}) {
            for (const bool without_links : {false, true}) {
                SCOPED_TRACE(std::string(l.what) + (links_first ? ", the links made first" : "") +
                             (without_links ? ", on a file system without links" : ""));
                if (without_links && !refused) continue;
                for (const auto& entry : fs::directory_iterator(projects())) fs::remove_all(entry.path());
                const fs::path p = make_project("p.kelvane", plays);
                const fs::path holder = p / l.holder;
                if (!links_first) fs::create_directories(holder);
                for (const auto& [name, to] : l.links) fs::create_directory_symlink(to, p / name);
                fs::create_directories(holder);
                fs::copy_file(temp / "take.wav", holder / "mytake.wav");

                for (const std::string& name : l.names) EXPECT_TRUE(copy_reaches_file(p.string(), (p / name).string()));
                EXPECT_FALSE(copy_reaches_file(p.string(), (library() / "mytake.wav").string()));
                EXPECT_FALSE(copy_reaches_file(p.string(), (temp / "elsewhere" / "other.wav").string()));

                ASSERT_TRUE(open_project(p.string()));
                const std::optional<SaveSeen> saved = save_seen(without_links, save_project_as_new);
                if (!saved) {
                    refused = false;
                    continue;
                }
                const std::string& copy = saved->project;
                EXPECT_EQ(saved->rows, std::vector<std::string>{"SAVED"});
                ASSERT_NE(copy, p.string());
                for (const std::string& name : l.names) EXPECT_TRUE(read_text(fs::path(copy) / name) == take) << name;
                for (const std::string& name : names_in(copy)) {
                    const std::string bytes = read_text(fs::path(copy) / name);
                    EXPECT_TRUE(bytes != older && bytes != "not the project's") << name;
                }

                // Opened, the copy plays its own take.
                ASSERT_TRUE(open_project(copy));
                EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                          std::vector<std::string>{"OPENED"});
                const auto sampler = std::find_if(kelvane_samplers.begin(), kelvane_samplers.end(),
                                                  [](const auto* s) { return s->name == "mytake"; });
                ASSERT_NE(sampler, kelvane_samplers.end());
                EXPECT_EQ(run("test \"$(soxi -s '" + (temp / "take.wav").string() +
                              "')\" = " + std::to_string((*sampler)->length)),
                          0);
                root_room.clear();
                project_path.clear();
            }
        }
    }
}

// A project whose samples folder, or its one sample, is a link to another drive: where the copy cannot take the
// link (a stick of exFAT, a file system that makes no links, a copy of the old files that failed), the copy
// lacks the project's own sound, and a save never fills the gap from the library, whose older file of that name
// would play in its place: the row names the sample instead of a plain "SAVED". So it is where the link leads
// to nothing already at the open (a drive unplugged), and where the whole samples folder could not be reached when
// the project was opened, even once its drive is plugged in again: which names the project brings was unknown, so
// no library file goes into the copy under a name the scene plays. Where the link comes along, the copy plays the
// project's own sound.
TEST_F(ProjectSave, NoLibraryFileStandsInForTheProjectsOwnSampleInACopy) {
    const fs::path drive = temp / "drive", home = temp / "home", stick = temp / "stick";
    ASSERT_EQ(run("sox -n -r 44100 -c 1 '" + (temp / "own.wav").string() + "' synth 0.2 sine 880"), 0);
    make_wav(library() / "own.wav", 44100, "0.05");
    const std::string own = read_text(temp / "own.wav"), older = read_text(library() / "own.wav");
    const char* const plays = R"({"version": 4, "id_counter": 2,
        "generators": [{"type": "generator_sampler", "id": 1, "sample_name": "own"}]})";
    struct Layout {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool unplugged = false;              // the project's own sound is out of reach when it is saved
        std::function<void()> plug = [] {};  // between the open and the save
    };
    const auto samples_on_stick = [&](const fs::path& p) {
        fs::remove_all(stick);
        fs::create_directories(p);
        fs::create_directory_symlink(stick, p / "samples");
    };
    const auto plug_stick = [&] {
        fs::create_directories(stick);
        fs::copy_file(temp / "own.wav", stick / "own.wav");
    };
    const Layout layouts[] = {
        {"samples a link to another drive",
         [&](const fs::path& p) {
             fs::create_directories(drive);
             fs::copy_file(temp / "own.wav", drive / "own.wav", fs::copy_options::overwrite_existing);
             fs::create_directory_symlink(drive, p / "samples");
         }},
        {"the sample a link to another drive",
         [&](const fs::path& p) {
             fs::create_directories(drive);
             fs::copy_file(temp / "own.wav", drive / "own.wav", fs::copy_options::overwrite_existing);
             fs::create_directories(p / "samples");
             fs::create_symlink(drive / "own.wav", p / "samples" / "own.wav");
         }},
        {"the sample a link to an unplugged drive",
         [&](const fs::path& p) {
             fs::create_directories(p / "samples");
             fs::create_symlink(temp / "unplugged" / "own.wav", p / "samples" / "own.wav");
         },
         true},
        {"samples a link to an unplugged drive", samples_on_stick, true},
        {"samples a link to a drive plugged in again after the open", samples_on_stick, false, plug_stick},
    };
    const std::vector<std::string> lacks = {"SAMPLE 'own' NOT SAVED. SCENE SAVED"};
    struct Mode {
        const char* what;
        bool without_links, exfat, typed_name, copy_fails;
        std::vector<std::string> rows;
    };
    const Mode modes[] = {
        {"saved as new", false, false, false, false, {"SAVED"}},
        {"saved as new without links", true, false, false, false, lacks},
        {"saved under a typed name without links", true, false, true, false, lacks},
        {"saved as new onto exFAT", false, true, false, false, lacks},
        {"saved as new without the old files",
         false,
         false,
         false,
         true,
         {"SAVED WITHOUT THE OLD PROJECT'S FILES", lacks[0]}},
    };
    for (const Mode& m : modes) {
        std::unique_ptr<ExfatDisk> disk;
        if (m.exfat) {
            disk = std::make_unique<ExfatDisk>(temp / "exfat.img", projects());
            if (!disk->refused.empty()) {
                std::cout << "[ SKIPPED  ] " << m.what << ": " << disk->refused << "\n";
                continue;
            }
        }
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::string(l.what) + ", " + m.what);
            for (const auto& entry : fs::directory_iterator(projects())) fs::remove_all(entry.path());
            fs::remove_all(home);
            const fs::path p = home / "p.kelvane";
            write_text(p / "project.json", plays);
            l.make(p);
            if (m.copy_fails) {
                ASSERT_EQ(mkfifo((p / "pipe").c_str(), 0600), 0);
            }
            ASSERT_TRUE(open_project(p.string()));
            l.plug();
            console_lines.clear();
            const std::optional<SaveSeen> made = save_seen(m.without_links, [&] {
                if (m.typed_name) {
                    project_name_text.text = "named";
                    save_current_project();
                } else {
                    save_project_as_new();
                }
            });
            if (!made) break;
            const std::string& copy = made->project;
            const std::vector<std::string>& rows = made->rows;
            const std::vector<std::string> saved = {"SAVED"};
            const std::vector<std::string>& expected = l.unplugged && m.rows == saved ? lacks : m.rows;
            const bool whole = expected == saved;
            EXPECT_EQ(rows, expected);
            ASSERT_NE(copy, p.string());
            for (const std::string& name : names_in(copy)) {
                EXPECT_FALSE(read_text(fs::path(copy) / name) == older) << name;
            }

            if (whole) {
                // Opened, the whole copy plays the project's own sound.
                EXPECT_TRUE(read_text(fs::path(copy) / "samples" / "own.wav") == own);
                ASSERT_TRUE(open_project(copy));
                ASSERT_EQ(get_sample_names(), std::vector<std::string>{"own"});
                EXPECT_EQ(run("test \"$(soxi -s '" + (temp / "own.wav").string() +
                              "')\" = " + std::to_string(kelvane_samplers[0]->length)),
                          0);
            } else {
                EXPECT_FALSE(fs::exists(fs::path(copy) / "samples" / "own.wav"));
                EXPECT_FALSE(printed("copied sample '" + (library() / "own.wav").string()));
            }
            root_room.clear();
            set_project_path("");
            project_name_text.text.clear();
        }
        for (const auto& entry : fs::directory_iterator(projects())) fs::remove_all(entry.path());
    }
}

// A project whose links reach its folders by ever more ways (each level links twice to the next: a million
// ways to the last) costs a copy no more than its folders: each is stored once and the others are links. Where
// there are no links, a folder is copied again only a few times before the copy gives up and says why.
TEST_F(ProjectSave, ManyWaysToOneFolderCostACopyOnlyItsFolders) {
    constexpr int levels = 20;
    const fs::path a = open_scene("a.kelvane");
    for (int level = 0; level < levels; ++level) {
        const fs::path folder = a / "deep" / std::to_string(level);
        write_text(folder / "level.txt", std::to_string(level));
        if (level + 1 == levels) break;
        fs::create_directory_symlink("../" + std::to_string(level + 1), folder / "left");
        fs::create_directory_symlink("../" + std::to_string(level + 1), folder / "right");
    }
    for (const bool without_links : {false, true}) {
        SCOPED_TRACE(without_links ? "on a file system without links" : "with links");
        const std::optional<SaveSeen> saved = save_seen(without_links, save_project_as_new);
        if (!saved) continue;
        const std::string& copy = saved->project;
        const std::string row = saved->rows.empty() ? std::string() : saved->rows.back();
        const std::vector<std::string>& said = saved->warnings;
        int stored = 0;
        for (const auto& entry : fs::recursive_directory_iterator(copy))
            stored += entry.path().filename() == "level.txt";
        if (!without_links) {
            EXPECT_EQ(row, "SAVED");
            EXPECT_EQ(stored, levels);
            EXPECT_EQ(read_text(fs::path(copy) / "deep/0/left/right/left/right/level.txt"), "4");
        } else {
            EXPECT_EQ(row, "SAVED WITHOUT THE OLD PROJECT'S FILES");
            const std::string why = "could not copy project '" + a.string() + "' to '";
            EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& w) {
                return w.find(why) != std::string::npos && w.ends_with("': Too many levels of symbolic links");
            })) << testing::PrintToString(said);
        }
        project_path = a.string();
    }
}

// Every file a save writes is made with the permissions it ends with, under the umask. Where the file system
// refuses chmod (a FAT stick through FUSE: "Function not implemented") a file ends with what it was made with,
// which shows that a private sample or state file is never readable by others, not even while it is written;
// and the sample is copied all the same. Where chmod works, a replaced state file keeps wider permissions. A copy
// that an older save cut short, renewed from the library, takes the library file's permissions, whatever its own
// were: a private sample's copy is never wider than the sample.
TEST_F(ProjectSave, EveryFileASaveWritesIsMadeWithItsFinalPermissions) {
    open_scene();
    struct Case {
        const char* what;
        bool chmod_refused;
        mode_t umask;
        const char* sample;       // the library file's permissions
        const char* state;        // those of a state file there before; empty: none
        const char* sample_copy;  // what the copies end with
        const char* state_after;
        const char* cut_copy = "";  // those of a copy cut short there before; empty: none
    };
    const Case cases[] = {
        {"private files, chmod refused", true, 022, "600", "600", "600", "600"},
        {"private files", false, 022, "600", "600", "600", "600"},
        {"shared files, chmod refused", true, 022, "644", "644", "644", "644"},
        {"a new state file, chmod refused", true, 022, "640", "", "640", "644"},
        {"a private umask, chmod refused", true, 077, "644", "", "600", "600"},
        {"a shared state file under a private umask", false, 077, "644", "644", "600", "644"},
        {"a shared state file under a private umask, chmod refused", true, 077, "644", "644", "600", "600"},
        {"a private sample renewed over a shared cut copy, chmod refused", true, 022, "600", "", "600", "644", "644"},
        {"a private sample renewed over a shared cut copy", false, 022, "600", "", "600", "644", "644"},
        {"a shared sample renewed over a private cut copy, chmod refused", true, 022, "644", "", "644", "644", "600"},
        {"a sample renewed under a private umask", false, 077, "644", "", "600", "600", "644"},
    };
    const fs::path rows_file = temp / "rows.txt";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        fs::permissions(library() / "kick.wav", fs::perms(std::stoi(c.sample, nullptr, 8)));
        const fs::path target = temp / ("modes-" + std::to_string(i) + ".kelvane");
        if (*c.state) {
            write_text(target / "project.json", "{}");
            fs::permissions(target / "project.json", fs::perms(std::stoi(c.state, nullptr, 8)));
        }
        if (*c.cut_copy) {
            write_text(target / "samples" / "kick.wav", read_text(library() / "kick.wav").substr(0, 1000));
            fs::permissions(target / "samples" / "kick.wav", fs::perms(std::stoi(c.cut_copy, nullptr, 8)));
        }
        osd_console_lines.clear();
        const int status = run_refusing(c.chmod_refused ? chmod_calls : std::vector<long>{}, ENOSYS, [&] {
            ::umask(c.umask);
            const bool saved = save_project(target.string());
            std::ofstream out(rows_file);
            for (const std::string& line : osd_console_lines) out << line << "\n";
            return saved && out.good();
        });
        if (status == 77) {
            std::cout << "system calls cannot be refused here: the cases that refuse chmod are left out\n";
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(read_text(rows_file), "SAVED\n");
        EXPECT_TRUE(read_text(target / "samples" / "kick.wav") == read_text(library() / "kick.wav"));
        EXPECT_EQ(run("jq -e '.global.bpm == 90' '" + (target / "project.json").string() + "' > /dev/null"), 0);
        // stat as the oracle of the bits.
        for (const auto& [file, mode] : {std::pair{target / "samples" / "kick.wav", c.sample_copy},
                                         std::pair{target / "project.json", c.state_after}}) {
            EXPECT_EQ(run("test \"$(stat -c %a '" + file.string() + "')\" = " + mode), 0) << file;
        }
    }
}

// A state file that is a link out of the project (a shared project's "project.json" leading to a file of the
// user's) is replaced on save by a file of the project's own that holds the scene; what it led to stays byte
// for byte, or is not made. A link that stays within the project is written through.
TEST_F(ProjectSave, AStateFileLinkedOutOfTheProjectIsReplacedNotWrittenThrough) {
    const fs::path mine = temp / "resources" / "mine.json";
    const std::string mine_bytes = "{\"mine\": true}\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in the project -> where it leads
        bool replaced;
    };
    const Case cases[] = {
        {"relative", {{"project.json", "../../mine.json"}}, true},
        {"absolute", {{"project.json", mine.string()}}, true},
        {"by way of a link within the project",
         {{"project.json", "state.json"}, {"state.json", "../../mine.json"}},
         true},
        {"to nothing", {{"project.json", "../../nothing.json"}}, true},
        {"to itself", {{"project.json", "project.json"}}, true},
        {"to the project's folder", {{"project.json", "."}}, true},
        {"within the project", {{"project.json", "state/current.json"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(mine, mine_bytes);
        const fs::path p = projects() / "shared.kelvane";
        fs::remove_all(p);
        write_text(p / "state" / "current.json", "{}");
        for (const auto& [name, to] : c.links) fs::create_symlink(to, p / name);
        open_scene();
        set_project_path(p.string());
        osd_console_lines.clear();
        console_lines.clear();
        save_current_project();
        EXPECT_EQ(project_path, p.string());
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  std::vector<std::string>{"SAVED"});
        EXPECT_TRUE(read_text(mine) == mine_bytes);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "resources" / "nothing.json")));
        EXPECT_EQ(fs::is_symlink(p / "project.json"), !c.replaced);
        EXPECT_EQ(printed("'" + (p / "project.json").string() + "' is a link") &&
                      printed(" that leads to no file of the project. the save replaces the link with a file of the "
                              "project's own and leaves what it leads to alone."),
                  c.replaced);
        EXPECT_EQ(run("jq -e '.global.bpm == 90' '" + (p / "project.json").string() + "' > /dev/null"), 0);
        // A link of the project that the state file went through stays as it was.
        if (c.links.size() > 1) {
            EXPECT_TRUE(fs::is_symlink(p / "state.json"));
        }
        root_room.clear();
    }
}

// A FIFO put in the state file's place after the open, or at the end of a link within the project, is replaced on
// save by a file of the project's own, as a link out of it is: the save neither waits on it nor writes into it, and a
// FIFO the link led to stays as it was. A reader is kept open on the FIFO, so a save that wrote into it would not wait.
TEST_F(ProjectSave, AStateFileThatIsAFifoIsReplacedNotWrittenInto) {
    struct Case {
        const char* what;
        std::string link;  // where "project.json" leads, or "" for the FIFO in its place
        std::string said;
    };
    const Case cases[] = {
        {"in its place", "", "' is not a file. the save replaces it with a file of the project's own."},
        {"at the end of a link", "state/pipe", "' is a link to '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_scene();
        const fs::path p = projects() / "source.kelvane";
        const fs::path fifo = c.link.empty() ? p / "project.json" : p / c.link;
        fs::create_directories(fifo.parent_path());
        fs::remove(p / "project.json");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (!c.link.empty()) fs::create_symlink(c.link, p / "project.json");
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        osd_console_lines.clear();
        console_lines.clear();
        save_current_project();
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0);
        ::close(reader);
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  std::vector<std::string>{"SAVED"});
        EXPECT_TRUE(printed("'" + (p / "project.json").string() + c.said));
        // jq would wait on a FIFO left in place.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(p / "project.json")));
        EXPECT_EQ(run("jq -e '.global.bpm == 90' '" + (p / "project.json").string() + "' > /dev/null"), 0);
        if (!c.link.empty()) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
        }
        root_room.clear();
        fs::remove_all(p);
    }
}

// A project opened by a second name (a bind mount) is the same folder: its links that lead into it by its real
// name lead within the project, for the state file and for the samples folder alike.
TEST_F(ProjectSave, LinksIntoTheProjectByItsOtherNameLeadWithin) {
    const fs::path real = projects() / "real";
    const fs::path alias = temp / "alias";
    const fs::path p = real / "shared.kelvane";
    write_text(p / "state" / "current.json", "{}");
    fs::create_directories(p / "store");
    fs::create_symlink(p / "state" / "current.json", p / "project.json");
    fs::create_directory_symlink(p / "store", p / "samples");
    const BindMount mount(real, alias);
    if (!mount.refused.empty()) GTEST_SKIP() << "no right to bind-mount here (" << mount.refused << ")";
    open_scene();
    set_project_path((alias / "shared.kelvane").string());
    osd_console_lines.clear();
    console_lines.clear();
    warnings.clear();
    save_current_project();
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              std::vector<std::string>{"SAVED"});
    EXPECT_FALSE(printed("leads to no file of the project"));
    EXPECT_TRUE(fs::is_symlink(p / "project.json"));
    EXPECT_EQ(run("jq -e '.global.bpm == 90' '" + (p / "state" / "current.json").string() + "' > /dev/null"), 0);
    // The samples link leads within too: the scene's sample is copied through it.
    EXPECT_TRUE(fs::is_symlink(p / "samples"));
    EXPECT_TRUE(fs::is_regular_file(p / "store" / "kick.wav"));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(path_lies_within((alias / "shared.kelvane" / "samples").string(), p.string()));
    EXPECT_TRUE(path_lies_within((p / "samples").string(), (alias / "shared.kelvane").string()));
    EXPECT_FALSE(path_lies_within((alias / "elsewhere").string(), p.string()));
    root_room.clear();
}

// A folder with two real ways in the project (a bind mount of one of its folders inside it) is two folders in the
// copy, as cp and tar make it, and each link leads to the one its own path names, whichever name the project is
// opened by; a bind mount of the project into itself is a loop, left out with a warning.
TEST_F(ProjectSave, TwoRealWaysToOneFolderAreTwoFoldersInTheCopy) {
    const fs::path p = open_scene("a.kelvane");
    write_text(p / "samples" / "take.txt", "take");
    const BindMount mirror(p / "samples", p / "mirror");
    if (!mirror.refused.empty()) GTEST_SKIP() << "no right to bind-mount here (" << mirror.refused << ")";
    const BindMount self(p, p / "self");
    // Another name of the projects folder, its mounts within it included.
    const fs::path alias = temp / "alias";
    fs::create_directories(alias);
    ASSERT_TRUE(self.refused.empty());
    ASSERT_EQ(::mount(projects().c_str(), alias.c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0) << strerror(errno);
    const std::shared_ptr<void> unmount(nullptr, [&](void*) { ::umount2(alias.c_str(), MNT_DETACH); });
    fs::create_directory_symlink("samples", p / "x");
    fs::create_directory_symlink("mirror", p / "y");
    fs::create_directory_symlink("self/samples", p / "z");
    fs::create_directory_symlink(alias / "a.kelvane" / "samples", p / "w");
    EXPECT_TRUE(copy_reaches_file(p.string(), (p / "mirror" / "take.txt").string()));
    for (const fs::path& opened : {p, alias / "a.kelvane"}) {
        SCOPED_TRACE(opened);
        set_project_path(opened.string());
        osd_console_lines.clear();
        warnings.clear();
        save_project_as_new();
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  std::vector<std::string>{"SAVED"});
        const fs::path copy = project_path;
        ASSERT_EQ(copy.parent_path(), projects());
        EXPECT_EQ(kind_of(copy / "samples"), "dir");
        EXPECT_EQ(kind_of(copy / "mirror"), "dir");
        EXPECT_EQ(read_text(copy / "mirror" / "take.txt"), "take");
        EXPECT_EQ(kind_of(copy / "self"), "");
        EXPECT_TRUE(warned("'" + (opened / "self").string() +
                           "' leads to a folder that the copy holds already. it is left out of the copy."));
        EXPECT_EQ(kind_of(copy / "x"), "-> samples");
        EXPECT_EQ(kind_of(copy / "y"), "-> mirror");
        EXPECT_EQ(kind_of(copy / "z"), "-> samples");
        EXPECT_EQ(kind_of(copy / "w"), "-> samples");
        fs::remove_all(copy);
    }
}

// A sample copied into the project keeps the library file's permission bits: a private file stays private.
TEST_F(ProjectSave, ASampleCopyKeepsItsPermissions) {
    open_scene();
    for (const std::string octal : {"600", "640", "644", "444"}) {
        SCOPED_TRACE(octal);
        fs::permissions(library() / "kick.wav", fs::perms(std::stoi(octal, nullptr, 8)));
        const fs::path target = temp / ("mode-" + octal + ".kelvane");
        ASSERT_TRUE(save_project(target.string()));
        // stat as the oracle of the bits.
        EXPECT_EQ(run("test \"$(stat -c %a '" + (target / "samples" / "kick.wav").string() + "')\" = " + octal), 0);
    }
}

// A sample name read from the project file that a save cannot keep reaches the console whole and escaped, and
// the row escaped and shortened: no terminal escape or line break goes out raw.
TEST_F(ProjectSave, AnUnsavedSampleIsNamedEscaped) {
    const std::string million = "start-" + std::string(999990, 'o') + "-end";
    struct Case {
        const char* what;
        std::string json_name, console_name, row_name;
    };
    const Case cases[] = {
        {"terminal escapes", "bell\\u001b[2J\\u0007", "bell\\x1B[2J\\x07", "bell\\x1B[2J\\x07"},
        {"a newline", "two\\nlines", "two\\x0Alines", "two\\x0Alines"},
        {"a million characters", million, million, "start-oo\u2026ooooo-end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = make_project(
            "p.kelvane",
            R"({"version": 4, "generators": [{"type": "generator_sampler", "sample_name": ")" + c.json_name + "\"}]}");
        ASSERT_TRUE(open_project(p.string()));
        osd_console_lines.clear();
        warnings.clear();
        ASSERT_TRUE(save_project(p.string()));
        // The panel escapes the notice as it shows it.
        ASSERT_EQ(osd_console_lines.size(), 1u);
        EXPECT_EQ(escaped_control_characters(osd_console_lines.front()),
                  "SAMPLE '" + c.row_name + "' NOT SAVED. SCENE SAVED");
        EXPECT_TRUE(warned("could not save sample '" + c.console_name + "' with the project: "));
        for (const std::string& line : warnings) {
            EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char ch) { return ch >= 0 && ch < 0x20; }), 0);
        }
        root_room.clear();
    }
}

}  // namespace
