// Copies of projects as a save as new makes them: what each file of the copy is from its first moment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "app/project/project_save.h"
#include "project_test_support.h"
#include "refused_calls.h"

namespace {

class ProjectCopies : public ProjectTest {};

// Every file and folder of a save as new's copy has its source's permission bits under the umask from the moment it
// is made: one made wider (0666, 0777) and narrowed after would be readable by others meanwhile, and stay so on a
// file system that refuses chmod (a FAT stick through FUSE). chmod is refused here, so only the mode each is made
// with counts.
TEST_F(ProjectCopies, ASaveAsNewMakesEachFileOfItsCopyWithItsSourcesPermissions) {
    const fs::path a = make_project("a.kelvane", R"({"version": 4, "generators": []})");
    make_wav(a / "samples" / "kick.wav");
    make_wav(a / "recordings" / "take-1.wav");
    write_text(a / "notes" / "lyrics.txt", "mine");
    // A link within the project is copied as the file it reaches.
    fs::create_symlink("take-1.wav", a / "recordings" / "latest.wav");
    const std::pair<const char*, const char*> modes[] = {
        {"samples/kick.wav", "600"},
        {"recordings/take-1.wav", "600"},
        {"recordings/latest.wav", "600"},
        {"notes/lyrics.txt", "640"},
        {"notes", "700"},
    };
    for (const auto& [name, mode] : modes) {
        if (!fs::is_symlink(a / name)) fs::permissions(a / name, fs::perms(std::stoi(mode, nullptr, 8)));
    }
    ASSERT_TRUE(open_project(a.string()));
    const fs::path result = temp / "result.txt";
    const int status = run_refusing(chmod_calls, ENOSYS, [&] {
        ::umask(022);
        osd_console_lines.clear();
        save_project_as_new();
        std::ofstream out(result);
        out << project_path << "\n";
        for (const std::string& line : osd_console_lines) out << line << "\n";
        return out.good();
    });
    if (status == 77) GTEST_SKIP() << "system calls cannot be refused here";
    ASSERT_EQ(status, 0);
    std::ifstream in(result);
    std::string copy, row;
    std::getline(in, copy);
    std::getline(in, row);
    EXPECT_EQ(row, "SAVED");
    ASSERT_NE(copy, a.string());
    // stat as the oracle of the bits.
    for (const auto& [name, mode] : modes) {
        const fs::path file = fs::path(copy) / name;
        EXPECT_EQ(run("test ! -L '" + file.string() + "' && test \"$(stat -c %a '" + file.string() + "')\" = " + mode),
                  0)
            << name;
    }
}

}  // namespace
