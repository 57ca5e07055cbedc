// Replays the typed-value fuzz corpus and a bounded run of random and mutated inputs through the fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

// Corpus files, and mutations of them mixed with the tokens below, pass through feed into the fuzz
// entry, which calls abort when one of its checks fails. A broken rule therefore ends the whole
// test process instead of being reported as a failed expectation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void feed(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/app/editing/tweak/entry_corpus"); }

TEST(TweakEntryFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    // With no inputs the loop would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST(TweakEntryFuzz, RandomAndMutatedInputsNeverCrash) {
    static const std::vector<std::string> tokens = {
        "0",   "1",   "7",  "9",           ".",         "5.",  ".5",   "+",
        "-",   "*",   "/",  " ",           "--",        "/0",  "*0",   "0/0",
        "1e5", "1,5", "\0", "99999999999", "0.0000001", "---", "\xff", "340282350000000000000000000000000000000"};
    feed_mutated_inputs(corpus(), tokens, feed);
}

}  // namespace
