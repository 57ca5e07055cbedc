// Replays the OSC fuzz corpus and a bounded run of random and mutated datagrams through the fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

void feed(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// The entry prints rejected packets to standard error; the replay only looks for crashes.
class OscFuzz : public ::testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { testing::internal::GetCapturedStderr(); }
};

std::vector<std::string> corpus() {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    const fs::path folder = fs::path(root ? root : ".") / "tests/app/control/osc_corpus";
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        inputs.push_back(s.str());
    }
    return inputs;
}

TEST_F(OscFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST_F(OscFuzz, RandomAndMutatedInputsNeverCrash) {
    const auto seeds = corpus();
    static const std::vector<std::string> tokens = {"/kelvane/play",
                                                    "/kelvane/entity/",
                                                    "/mute",
                                                    std::string("\0\0\0\0", 4),
                                                    ",",
                                                    ",i",
                                                    ",ifsTd",
                                                    "#bundle",
                                                    std::string("\0\0\0\x08", 4),
                                                    std::string("\x7f\xff\xff\xfc", 4),
                                                    std::string("\xff\xff\xff\xff", 4),
                                                    "[",
                                                    "]",
                                                    "b",
                                                    "s",
                                                    "d",
                                                    "h",
                                                    "x"};
    std::mt19937 rng(20261214);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 20000; ++round) {
        std::string input = seeds[pick(seeds.size())];
        const size_t edits = 1 + pick(8);
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = input.empty() ? 0 : pick(input.size() + 1);
            switch (pick(5)) {
                case 0:
                    input.insert(at, tokens[pick(tokens.size())]);
                    break;
                case 1:
                    if (at < input.size()) input[at] = static_cast<char>(pick(256));
                    break;
                case 2:
                    input.erase(at, pick(8));
                    break;
                case 3:
                    input.resize(at);
                    break;
                default:
                    input.insert(at, input.substr(pick(input.size() + 1), pick(32)));
            }
        }
        feed(input);
    }
    for (int round = 0; round < 5000; ++round) {
        std::string input;
        const size_t length = pick(64);
        for (size_t i = 0; i < length; ++i) input += tokens[pick(tokens.size())];
        feed(input);
    }
}

}  // namespace
