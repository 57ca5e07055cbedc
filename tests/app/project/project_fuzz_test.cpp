// Replays the project reader's fuzz corpus, and a short run of mutated projects, through the fuzz
// entry: every project opens or is refused, and what opens renders finite samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void feed(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/app/project/project_corpus"); }

TEST(ProjectFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST(ProjectFuzz, MutatedProjectsNeverCrash) {
    static const std::vector<std::string> tokens = {"{",
                                                    "}",
                                                    "[",
                                                    "]",
                                                    ",",
                                                    "\"id\": ",
                                                    "\"type\": ",
                                                    "\"generator_room\"",
                                                    "\"room\": {",
                                                    "\"speed\": ",
                                                    "1e38",
                                                    "-1e38",
                                                    "0",
                                                    "-1",
                                                    "1e-45",
                                                    "null",
                                                    "\"\"",
                                                    "\"passengers\": [",
                                                    "\"points\": [",
                                                    "\"radius\": ",
                                                    "\"frequency\": ",
                                                    "\"volume\": "};
    // Each input opens a project and renders it: a few hundred keep the suite quick.
    feed_mutated_inputs(corpus(), tokens, feed, 400);
}

}  // namespace
