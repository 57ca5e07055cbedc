// Replays the project reader's fuzz corpus, and a short run of mutated projects, through the fuzz
// entry: every project opens or is refused, and what opens renders finite samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

namespace {

const char* const corpus = "tests/app/project/project_corpus";

TEST(ProjectFuzz, CorpusReplaysWithoutCrashing) { replay_fuzz_corpus(corpus); }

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
    feed_mutated_inputs(read_fuzz_corpus(corpus), tokens, feed_fuzz_entry, 400);
}

}  // namespace
