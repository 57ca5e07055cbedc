// Replays the fuzz corpus and a bounded run of random and mutated inputs through the fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

// Hands corpus files, then inputs mutated from them, to the fuzz entry; nothing is checked on
// return, because a bad round trip aborts the whole process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void feed(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/framework/json/corpus"); }

TEST(JsonFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    // With no inputs the loop below would pass without testing anything.
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST(JsonFuzz, RandomAndMutatedInputsNeverCrash) {
    // Cut-off literals, single surrogate halves and numbers beyond a double's range sit close to
    // the parser's error paths.
    static const std::vector<std::string> tokens = {
        "{", "}", "[", "]", ":", ",",  "\"",    "\\",     "\\u", "\\ud83d", "\\ude00", "true", "fals",     "null",
        "-", "0", "9", ".", "e", "E+", "1e999", "1e-999", " ",   "\n",      "\x00",    "\xff", "\xc3\xa9", "[[[[[[[["};
    feed_mutated_inputs(corpus(), tokens, feed);
}

}  // namespace
