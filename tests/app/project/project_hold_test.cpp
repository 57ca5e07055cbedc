// Holds on project folders and the sweeps that go by them: a sweep removes only a leftover of a copy that it can
// prove no running Kelvane holds, however the holder reached it; everything else stays, and the console says so
// once. Mirrors, overlays and a file system that ignores case are tried where this machine lets a test mount them.
#include "app/project/project_hold.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>

#include "app/project/project_open.h"
#include "app/project/project_save.h"
#include "app/project/whole_copies.h"
#include "app/shell/benchmark.h"
#include "project_test_support.h"

namespace {

const char* const scene = R"({"version": 4, "generators": [{"type": "generator_oscillator", "id": 3}]})";

std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// The process id of a process that has ended.
std::string gone_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

// The lock call of a file system that refuses locks (for a while).
int refused_lock(int, int) {
    errno = ENOLCK;
    return -1;
}

class ProjectHolds : public ProjectTest {
protected:
    void TearDown() override {
        benchmark.offline = false;
        hold_file_lock = ::flock;
        copy_folder_made = nullptr;
        set_project_path("");
        ProjectTest::TearDown();
    }

    fs::path projects() const { return resource_file("projects"); }

    // A leftover of a copy of "b.kelvane" in the projects folder, named for a process that has ended, holding a
    // project and a file of the user's.
    fs::path make_leftover(const std::string& maker, int counter = 0) const {
        const fs::path leftover = projects() / (".b.kelvane.tmp-" + maker + "-" + std::to_string(counter));
        write_text(leftover / "project.json", scene);
        write_text(leftover / "notes.txt", "mine");
        return leftover;
    }

    // Sets `key` to `value` in every record of the hold file of `folder`: a record as another view of the file, or
    // another machine, would have written it.
    static void rewrite_records(const fs::path& folder, const std::string& key, const std::string& value) {
        const fs::path file = folder / hold_file_name;
        write_text(file,
                   std::regex_replace(read_text(file), std::regex(" " + key + "=[^ \n]*"), " " + key + "=" + value));
    }

    // What a later start finds of a folder: it has not changed for a day.
    static void settled(const fs::path& folder) {
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(24));
    }

    int told(const fs::path& leftover) const {
        int n = 0;
        for (const std::string& line : console_lines) {
            n += line.find("'" + leftover.string() +
                           "' is named as what an interrupted copy leaves, but nothing "
                           "proves that no running Kelvane holds it") != std::string::npos;
        }
        return n;
    }
};

// A sweep removes a leftover only when it takes the lock on its hold file and its own view of that file is every
// holder's, each record backed by its holder's lock; a holder that runs, or one it cannot see, keeps it, whatever its
// name says of its maker. Its name's process, where it runs, keeps it too; a leftover that holds nothing goes once
// it has not changed for a while.
TEST_F(ProjectHolds, ASweepRemovesOnlyWhatItProvesNoRunningKelvaneHolds) {
    const std::string dead = gone_process(), live = std::to_string(getppid());
    std::optional<Holder> living;
    const bool knows_its_machine = !read_text("/etc/machine-id").empty();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool removed;
        bool told;
        bool maker_runs = false;  // whether its name's process runs
    };
    // What a copy killed as it made its folder leaves: nothing, or its hold file before its record.
    const auto made_only = [](bool hold_file) {
        return [hold_file](const fs::path& l) {
            fs::remove_all(l);
            fs::create_directories(l);
            if (hold_file) write_text(l / hold_file_name, "");
        };
    };
    const auto settled_after = [](const std::function<void(const fs::path&)>& make) {
        return [make](const fs::path& l) {
            make(l);
            settled(l);
        };
    };
    const Case cases[] = {
        {"its maker was killed", [](const fs::path& l) { left_by_killed_copy(l); }, true, false},
        {"its maker still copies, in a process its name does not show (another PID namespace)",
         [&](const fs::path& l) { living.emplace(l, HoldKind::copy); }, false, false},
        {"its maker still copies, in a PID and a mount namespace of its own",
         [&](const fs::path& l) { living.emplace(l, HoldKind::copy, true); }, false, false},
        {"its maker, in a PID and a mount namespace of its own, was killed",
         [&](const fs::path& l) {
             living.emplace(l, HoldKind::copy, true);
             living->kill();
         },
         true, false},
        {"a Kelvane has it open beside its killed maker",
         [&](const fs::path& l) {
             left_by_killed_copy(l);
             living.emplace(l, HoldKind::open);
         },
         false, false},
        {"this process has it open: its own lock, through another open file description",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             set_project_path(l.string());
         },
         false, false},
        {"its holder's record shows another inode (a mirror)",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             rewrite_records(l, "ino", "1");
         },
         false, true},
        {"its holder reached it through another mount of another file system (an overlay)",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             rewrite_records(l, "type", hex("overlay"));
         },
         false, true},
        {"its holder spelled its path otherwise",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             rewrite_records(l, "at", hex("/elsewhere/.B.KELVANE.TMP-1-0/.kelvane-hold"));
         },
         false, true},
        {"its holder ran on another machine",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             rewrite_records(l, "boot", hex("another boot"));
             rewrite_records(l, "machine", hex("another machine"));
             rewrite_records(l, "host", hex("other"));
         },
         false, true},
        {"its holder ran on this machine before it restarted",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             rewrite_records(l, "boot", hex("an earlier boot"));
         },
         knows_its_machine, !knows_its_machine},
        {"it holds no record (an older version made it)", [](const fs::path&) {}, false, true},
        {"its maker was killed as it made it, before it recorded its hold, a day ago", settled_after(made_only(true)),
         true, false},
        {"its maker was killed as it made it, before it made its hold file, a day ago", settled_after(made_only(false)),
         true, false},
        // Its maker's process unseen (another PID namespace): only the time keeps it.
        {"its maker made it a moment ago and is about to record its hold", made_only(true), false, false},
        {"its maker made it a moment ago and is about to make its hold file", made_only(false), false, false},
        {"its maker made it a day ago and runs still, stopped before it made its hold file",
         settled_after(made_only(false)), false, false, true},
        {"its maker runs still, though no lock shows it (a lock its file system lost)",
         [](const fs::path& l) { left_by_killed_copy(l); }, false, false, true},
        {"its maker still copies on a file system that refused it the lock for a while",
         [&](const fs::path& l) {
             hold_file_lock = refused_lock;
             living.emplace(l, HoldKind::copy);
             hold_file_lock = ::flock;
         },
         false, true},
        {"its maker, refused the lock, was killed",
         [&](const fs::path& l) {
             hold_file_lock = refused_lock;
             living.emplace(l, HoldKind::copy);
             hold_file_lock = ::flock;
             living->kill();
         },
         false, true},
        {"its record was cut short",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             const std::string text = read_text(l / hold_file_name);
             write_text(l / hold_file_name, text.substr(0, text.size() / 2));
         },
         false, true},
        {"its hold file is a link",
         [&](const fs::path& l) {
             write_text(temp / "target", "x");
             fs::create_symlink(temp / "target", l / hold_file_name);
         },
         false, true},
        {"its file system refuses locks",
         [](const fs::path& l) {
             left_by_killed_copy(l);
             hold_file_lock = refused_lock;
         },
         false, true},
    };
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(projects());
        const fs::path leftover = make_leftover(c.maker_runs ? live : dead, counter++);
        console_lines.clear();
        c.make(leftover);
        if (living && !living->refused.empty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << living->refused << "\n";
            living.reset();
            continue;
        }
        const bool notes = fs::exists(leftover / "notes.txt");
        EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), c.removed ? 1 : 0);
        EXPECT_EQ(fs::exists(leftover), !c.removed);
        if (!c.removed && notes) {
            EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");
        }
        EXPECT_EQ(printed("removed '" + leftover.string() + "', left by an interrupted copy"), c.removed);
        // Said once, however often it is swept.
        sweep_interrupted_project_copies(projects().string());
        EXPECT_EQ(told(leftover), c.told ? 1 : 0);
        living.reset();
        hold_file_lock = ::flock;
        set_project_path("");
    }
    EXPECT_EQ(read_text(temp / "target"), "x");
}

// A hold lasts as long as its holder has the folder: a process forked from it that ends does not end it, a
// killed holder's lock goes with it, and the last holder's release takes the hold file away with it.
TEST_F(ProjectHolds, AHoldLastsWhileItsHolderHasTheFolder) {
    const fs::path leftover = make_leftover(gone_process());
    left_by_killed_copy(leftover);
    // An offline render reads it where it is, and writes nothing into it.
    const std::string record = read_text(leftover / hold_file_name);
    benchmark.offline = true;
    ASSERT_TRUE(open_project(leftover.string()));
    benchmark.offline = false;
    EXPECT_EQ(read_text(leftover / hold_file_name), record);
    EXPECT_EQ(std::distance(fs::directory_iterator(leftover), fs::directory_iterator()), 3);
    set_project_path(leftover.string());
    const pid_t child = fork();
    if (child == 0) std::exit(0);  // its static destructors run
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), 0);
    EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");
    // Let go, its killed maker's record still proves it dead.
    set_project_path("");
    EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), 1);
    EXPECT_FALSE(fs::exists(leftover));

    // A project no copy made gets no hold file: opened by two Kelvanes, it holds only what it held.
    const fs::path project = make_project("song.kelvane", scene);
    {
        Holder other(project, HoldKind::open);
        set_project_path(project.string());
        EXPECT_FALSE(fs::exists(project / hold_file_name));
        other.kill();
    }
    set_project_path("");
    EXPECT_EQ(std::distance(fs::directory_iterator(project), fs::directory_iterator()), 1);

    // Two Kelvanes with a recovered copy open: the file goes with the last of them, and a killed one's record
    // with it.
    const fs::path recovered = make_project("song-recovered.kelvane", scene);
    left_by_killed_copy(recovered);
    Holder other(recovered, HoldKind::open);
    set_project_path(recovered.string());
    other.kill();
    ASSERT_TRUE(fs::is_regular_file(recovered / hold_file_name));
    set_project_path("");
    EXPECT_FALSE(fs::exists(recovered / hold_file_name));
    EXPECT_EQ(std::distance(fs::directory_iterator(recovered), fs::directory_iterator()), 1);
}

// The hold file is no part of what a save writes: a copy of a project has none of its holds' records, and once
// nothing holds either folder neither holds the file. No sample listing shows it.
TEST_F(ProjectHolds, NoCopyCarriesAHoldFile) {
    // A folder that a copy left, recovered: it holds a hold file.
    const fs::path a = make_project("a.kelvane", scene);
    left_by_killed_copy(a);
    make_wav(a / "samples" / "kick.wav");
    ASSERT_TRUE(open_project(a.string()));
    ASSERT_TRUE(fs::is_regular_file(a / hold_file_name));
    // Not even where a samples folder is the project's own.
    EXPECT_EQ(scan_sample_folder(a.string()), (std::map<std::string, std::string>{}));
    save_project_as_new();
    ASSERT_NE(project_path, a.string());
    const fs::path b = project_path;
    EXPECT_TRUE(fs::is_regular_file(b / "samples" / "kick.wav"));
    // The copy, whole under its name, holds no hold file: neither its maker's nor its opener's.
    EXPECT_FALSE(fs::exists(b / hold_file_name));
    set_project_path("");
    EXPECT_FALSE(fs::exists(a / hold_file_name));
    EXPECT_FALSE(fs::exists(b / hold_file_name));
}

// An open that is refused changes nothing: neither the stale temporary file of a save beside its state file nor a
// dead leftover beside it goes. The next open that succeeds sweeps them.
TEST_F(ProjectHolds, ARefusedOpenSweepsNothing) {
    const std::string dead = gone_process();
    const fs::path broken = make_project("broken.kelvane", "{\"version\": ");
    const fs::path stale = broken / (".project.json.tmp-" + dead + "-0");
    write_text(stale, "{}");
    const fs::path leftover = make_leftover(dead);
    left_by_killed_copy(leftover);
    open_project_dialog_callback(broken.string());
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              std::vector<std::string>{"OPEN FAILED. NOTHING CHANGES"});
    EXPECT_TRUE(fs::exists(stale));
    EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");

    write_text(broken / "project.json", scene);
    ASSERT_TRUE(open_project(broken.string()));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(leftover));
}

// A leftover that a running Kelvane holds is not opened, whatever process its name shows: its maker may copy in
// another PID namespace. Once its maker is killed, it opens as a project of its own.
TEST_F(ProjectHolds, ALeftoverARunningKelvaneHoldsIsNotOpened) {
    const fs::path leftover = make_leftover(gone_process());
    Holder maker(leftover, HoldKind::copy);
    open_project_dialog_callback(leftover.string());
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              std::vector<std::string>{"OPEN FAILED. NOTHING CHANGES"});
    EXPECT_TRUE(warned("'" + leftover.string() +
                       "' is held by a running Kelvane: a copy it is still making, or a project it has open"));
    EXPECT_TRUE(project_path.empty());
    EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");

    maker.kill();
    osd_console_lines.clear();
    open_project_dialog_callback(leftover.string());
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"RECOVERED AS 'b-recovered'", "OPENED"}));
    EXPECT_EQ(project_path, (projects() / "b-recovered.kelvane").string());
}

// Another Kelvane's start-up sweep, landing between the making of a save as new's folder and its hold, finds an
// empty folder without a record: its maker runs and made it a moment ago, so it stays, and the copy is whole.
int swept_between = -1;

TEST_F(ProjectHolds, ASweepBetweenACopysFolderAndItsHoldLeavesIt) {
    const fs::path a = make_project("a.kelvane", scene);
    for (int i = 0; i < 4; ++i) write_text(a / "recordings" / ("take-" + std::to_string(i) + ".wav"), "take");
    ASSERT_TRUE(open_project(a.string()));
    copy_folder_made = [](const std::string&) {
        const pid_t other = fork();
        if (other == 0) _exit(sweep_interrupted_project_copies(resource_file("projects")));
        int status = 0;
        swept_between = waitpid(other, &status, 0) == other && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    osd_console_lines.clear();
    save_project_as_new();
    EXPECT_EQ(swept_between, 0);
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              std::vector<std::string>{"SAVED"});
    const fs::path b = project_path;
    ASSERT_NE(b, a);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_text(b / "recordings" / ("take-" + std::to_string(i) + ".wav")), "take");
}

// A file system mounted for a test, and taken away after it; `refused` says why it could not be mounted.
class TestMount {
public:
    TestMount(const std::string& mount, std::string unmount) : unmount_(std::move(unmount)) {
        const std::string out = "/tmp/kelvane-mount-" + std::to_string(::getpid()) + ".log";
        if (std::system((mount + " > " + out + " 2>&1").c_str()) != 0) {
            std::ifstream in(out);
            std::getline(in, refused);
            if (refused.empty()) refused = "'" + mount + "' failed";
            unmount_.clear();
        }
        ::unlink(out.c_str());
    }
    ~TestMount() {
        if (!unmount_.empty()) (void)std::system((unmount_ + " > /dev/null 2>&1").c_str());
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    std::string refused;

private:
    std::string unmount_;
};

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A mirror of `from` at `at` by the way `how` names: "bindfs" (FUSE), "overlay" (the kernel's, with an upper
// layer beside it) or "fuse-overlayfs".
std::unique_ptr<TestMount> mirror(const std::string& how, const fs::path& from, const fs::path& at,
                                  const fs::path& scratch) {
    fs::create_directories(at);
    if (how == "bindfs")
        return std::make_unique<TestMount>("bindfs " + quoted(from) + " " + quoted(at), "fusermount -u " + quoted(at));
    fs::create_directories(scratch / "upper");
    fs::create_directories(scratch / "work");
    const std::string options = "lowerdir=" + from.string() + ",upperdir=" + (scratch / "upper").string() +
                                ",workdir=" + (scratch / "work").string();
    if (how == "overlay")
        return std::make_unique<TestMount>("mount -t overlay overlay -o " + options + " " + quoted(at),
                                           "umount -l " + quoted(at));
    return std::make_unique<TestMount>("fuse-overlayfs -o " + options + " " + quoted(at),
                                       "fusermount -u " + quoted(at));
}

// A leftover opened through a mirror or an overlay of it, which shows it under other numbers and keeps a lock
// taken through it to itself, is found by its maker's record and renamed where it lies: no sweep of this process
// or another then removes what is recorded and saved there.
TEST_F(ProjectHolds, ALeftoverOpenedThroughAMirrorIsRecovered) {
    // An overlay's upper layer on a memory file system: taking the overlay away then syncs nothing to a disk.
    std::string layers = (fs::is_directory("/dev/shm") ? "/dev/shm" : temp.string()) + "/kelvane-layers-XXXXXX";
    ASSERT_NE(mkdtemp(layers.data()), nullptr);
    int mounted = 0;
    for (const std::string how : {"bindfs", "overlay", "fuse-overlayfs"}) {
        SCOPED_TRACE(how);
        fs::remove_all(projects());
        const fs::path leftover = make_leftover(gone_process());
        left_by_killed_copy(leftover);
        const fs::path view = temp / ("view-" + how);
        const auto mount = mirror(how, leftover, view, fs::path(layers) / how);
        if (!mount->refused.empty()) {
            std::cout << "[ SKIPPED  ] " << how << ": no mirror can be mounted here (" << mount->refused << ")\n";
            continue;
        }
        ++mounted;
        osd_console_lines.clear();
        ASSERT_TRUE(open_project(view.string()));
        EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                  (std::vector<std::string>{"RECOVERED AS 'b-recovered'", "OPENED"}));
        const fs::path recovered = projects() / "b-recovered.kelvane";
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_EQ(read_text(recovered / "notes.txt"), "mine");
        // What is saved into the open project stays, through this start's sweep and another Kelvane's.
        write_text(view / "take.txt", "recorded");
        sweep_interrupted_project_copies(projects().string(), {view.string(), project_path});
        const pid_t other = fork();
        if (other == 0) _exit(sweep_interrupted_project_copies(projects().string()));
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        EXPECT_EQ(read_text(view / "take.txt"), "recorded");
        EXPECT_EQ(read_text(view / "notes.txt"), "mine");
        set_project_path("");
    }
    fs::remove_all(layers);
    if (mounted == 0) GTEST_SKIP() << "no mirror can be mounted here";
}

// A leftover that lies outside the folders an open's sweeps visit, opened through a mirror or an overlay of it, is
// never held in place: its lock and record would land on the overlay's copy of its hold file, which a sweep through
// its real path (another Kelvane opening a project beside it) does not see. Such an open is refused; a bind mount of
// the leftover, the folder itself by another path, has it renamed where it lies.
TEST_F(ProjectHolds, ALeftoverElsewhereIsRecoveredOrRefusedNeverHeldInPlace) {
    std::string layers = (fs::is_directory("/dev/shm") ? "/dev/shm" : temp.string()) + "/kelvane-layers-XXXXXX";
    ASSERT_NE(mkdtemp(layers.data()), nullptr);
    const fs::path elsewhere = temp / "elsewhere";
    int mounted = 0;
    for (const std::string how : {"bind", "bindfs", "overlay", "fuse-overlayfs"}) {
        SCOPED_TRACE(how);
        fs::remove_all(elsewhere);
        const fs::path leftover = elsewhere / (".b.kelvane.tmp-" + gone_process() + "-0");
        write_text(leftover / "project.json", scene);
        write_text(leftover / "notes.txt", "mine");
        left_by_killed_copy(leftover);
        const std::string record = read_text(leftover / hold_file_name);
        const fs::path view = temp / ("view-" + how);
        std::optional<BindMount> bind;
        std::unique_ptr<TestMount> mount;
        std::string refused;
        if (how == "bind") {
            refused = bind.emplace(leftover, view).refused;
        } else {
            mount = mirror(how, leftover, view, fs::path(layers) / how);
            refused = mount->refused;
        }
        if (!refused.empty()) {
            std::cout << "[ SKIPPED  ] " << how << ": it cannot be mounted here (" << refused << ")\n";
            continue;
        }
        ++mounted;
        osd_console_lines.clear();
        warnings.clear();
        const bool opened = open_project(view.string());
        if (how == "bind") {
            ASSERT_TRUE(opened);
            EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
                      (std::vector<std::string>{"RECOVERED AS 'b-recovered'", "OPENED"}));
            EXPECT_FALSE(fs::exists(leftover));
            EXPECT_EQ(read_text(elsewhere / "b-recovered.kelvane" / "notes.txt"), "mine");
        } else {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(warned("could not open '" + view.string() + "': it shows '" + leftover.string() +
                               "', left by an interrupted copy, through a mirror or an overlay"));
            EXPECT_TRUE(project_path.empty());
            EXPECT_EQ(read_text(leftover / hold_file_name), record);
        }
        // Another Kelvane opens a project beside the leftover: what this one has open stays.
        if (opened) write_text(view / "take.txt", "recorded");
        const pid_t other = fork();
        if (other == 0) _exit(sweep_interrupted_project_copies(elsewhere.string()));
        ASSERT_EQ(waitpid(other, nullptr, 0), other);
        if (opened) {
            EXPECT_EQ(read_text(view / "take.txt"), "recorded");
            EXPECT_EQ(read_text(view / "notes.txt"), "mine");
        }
        set_project_path("");
    }
    fs::remove_all(layers);
    if (mounted == 0) GTEST_SKIP() << "nothing can be mounted here";
}

// A Kelvane that holds a leftover through a mirror (its lock unseen from the real path) keeps it from every sweep:
// its record shows another view, so nothing proves it gone, and that is said once. A Kelvane that holds it by the
// real path is seen through the mirror.
TEST_F(ProjectHolds, AHolderThroughAMirrorKeepsItsLeftover) {
    const fs::path leftover = make_leftover(gone_process());
    left_by_killed_copy(leftover);
    const fs::path view = temp / "view";
    const auto mount = mirror("bindfs", projects(), view, temp);
    if (!mount->refused.empty()) GTEST_SKIP() << "no FUSE mirror can be mounted here (" << mount->refused << ")";
    const fs::path mirrored = view / leftover.filename();
    {
        Holder through_mirror(mirrored, HoldKind::open);
        EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), 0);
        EXPECT_EQ(read_text(leftover / "notes.txt"), "mine");
        EXPECT_EQ(told(leftover), 1);
    }
    // Killed, its record stays: what it saw nobody here can see.
    EXPECT_EQ(sweep_interrupted_project_copies(projects().string()), 0);
    EXPECT_EQ(told(leftover), 1);

    fs::remove_all(leftover);
    const fs::path other = make_leftover(gone_process());
    left_by_killed_copy(other);
    Holder by_real_path(other, HoldKind::open);
    EXPECT_EQ(sweep_interrupted_project_copies(view.string()), 0);
    EXPECT_EQ(read_text(other / "notes.txt"), "mine");
}

// On a FUSE file system that ignores case and gives each spelling its own inode (exFAT), a leftover named in
// capitals is the leftover: it is recovered as the name its folder lists does, and a lock taken through one
// spelling, unseen through another, keeps it from the sweeps.
TEST_F(ProjectHolds, OnAFileSystemThatIgnoresCaseALeftoverIsKnownInAnySpelling) {
    const fs::path disk = temp / "exfat";
    const ExfatDisk exfat(temp / "exfat.img", disk);
    if (!exfat.refused.empty()) GTEST_SKIP() << exfat.refused;

    const std::string dead = gone_process();
    const fs::path folder = disk / "projects";
    const fs::path leftover = folder / (".b.kelvane.tmp-" + dead + "-0");
    const fs::path shouted = folder / (".B.KELVANE.TMP-" + dead + "-0");
    write_text(leftover / "project.json", scene);
    write_text(leftover / "notes.txt", "mine");
    left_by_killed_copy(leftover);
    {
        // Held through one spelling, a lock that another spelling cannot see.
        Holder held(shouted, HoldKind::open);
        EXPECT_EQ(sweep_interrupted_project_copies(folder.string()), 0);
        EXPECT_EQ(told(leftover), 1);
    }
    fs::remove(leftover / hold_file_name);
    left_by_killed_copy(leftover);
    ASSERT_TRUE(open_project(shouted.string()));
    EXPECT_EQ(std::vector<std::string>(osd_console_lines.begin(), osd_console_lines.end()),
              (std::vector<std::string>{"RECOVERED AS 'b-recovered'", "OPENED"}));
    const fs::path recovered = folder / "b-recovered.kelvane";
    EXPECT_EQ(project_path, recovered.string());
    write_text(recovered / "take.txt", "recorded");
    // Another Kelvane starts with the same folder.
    const pid_t other = fork();
    if (other == 0) _exit(sweep_interrupted_project_copies(folder.string()));
    ASSERT_EQ(waitpid(other, nullptr, 0), other);
    EXPECT_EQ(read_text(recovered / "take.txt"), "recorded");
    EXPECT_EQ(read_text(recovered / "notes.txt"), "mine");
    set_project_path("");
}

}  // namespace
