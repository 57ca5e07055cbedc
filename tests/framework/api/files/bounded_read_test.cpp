// A bounded read at its exact limit: what the file declares against the limit, and what it holds past what it
// declares.
#include "framework/api/bounded_read.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class BoundedRead : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvane-bounded-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    // A file of `size` bytes, each different from its neighbours, and its content.
    std::vector<uint8_t> make(const fs::path& file, size_t size) const {
        std::vector<uint8_t> content(size);
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 251);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(size));
        return content;
    }
    fs::path dir;
};

// Sizes one byte either side of each limit, the limits at nothing, at one byte and round the page that the read past
// the declared size asks for: a file of the limit is read whole, one byte more is refused by its size.
TEST_F(BoundedRead, AFileOfTheLimitIsReadAndOneByteMoreIsRefused) {
    for (uint64_t limit : {0, 1, 2, 4095, 4096, 4097, 65536}) {
        for (uint64_t size = limit == 0 ? 0 : limit - 1; size <= limit + 1; ++size) {
            SCOPED_TRACE("limit " + std::to_string(limit) + ", size " + std::to_string(size));
            const fs::path file = dir / ("f" + std::to_string(size));
            const std::vector<uint8_t> content = make(file, size);
            std::vector<uint8_t> bytes{1, 2, 3};
            const std::string why = ostrel::read_file_bounded(file.string(), limit, bytes);
            if (size <= limit) {
                EXPECT_EQ(why, "");
                EXPECT_EQ(bytes, content);
            } else {
                EXPECT_EQ(why, "too large (" + std::to_string(size) + " bytes, at most " + std::to_string(limit) + ")");
                EXPECT_TRUE(bytes.empty());
            }
        }
    }
}

// A file that holds more than its size says is refused at and around the limit, however little more it holds: this
// thread's name file in /proc declares 0 bytes and holds the name and a line feed, one byte for an empty name. At a
// limit of 0 it is past the limit; past that it holds more than it declared.
TEST_F(BoundedRead, AFileHoldingMoreThanItDeclaresIsRefusedAtAndAroundTheLimit) {
    char name[17] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, name), 0);
    const struct {
        const char* name;  // the file holds its length plus one
        uint64_t limit;
        const char* why;
    } cases[] = {
        {"", 0, "too large (more than 0 bytes)"},
        {"", 1, "holds more than its size says (0 bytes)"},
        {"", 2, "holds more than its size says (0 bytes)"},
        {"a", 1, "holds more than its size says (0 bytes)"},
        {"a", 2, "holds more than its size says (0 bytes)"},
        {"a", 3, "holds more than its size says (0 bytes)"},
        {"fifteen-letters", 16, "holds more than its size says (0 bytes)"},
        {"fifteen-letters", 1 << 20, "holds more than its size says (0 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "' at " + std::to_string(c.limit));
        ASSERT_EQ(::prctl(PR_SET_NAME, c.name), 0);
        std::vector<uint8_t> bytes{1};
        EXPECT_EQ(ostrel::read_file_bounded("/proc/thread-self/comm", c.limit, bytes), c.why);
        EXPECT_TRUE(bytes.empty());
    }
    ::prctl(PR_SET_NAME, name);
}

}  // namespace
