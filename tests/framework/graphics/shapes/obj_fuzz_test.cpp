// Replays the OBJ fuzz corpus and a bounded run of random and mutated inputs through the fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

// Defined by the fuzz target, which has to be linked in with this test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void feed(const std::string& input) {
    // The length is passed explicitly, so a NUL between the OBJ and MTL text does not cut the
    // input short.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/framework/graphics/shapes/obj_corpus"); }

TEST(ObjFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    // Without this check an empty corpus would pass with nothing replayed.
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST(ObjFuzz, RandomAndMutatedInputsNeverCrash) {
    // Includes numbers just beyond their types: 2147483648 is one past a 32-bit int and 1e39
    // overflows a float.
    static const std::vector<std::string> tokens = {
        "v ",   "vt ",     "vn ",        "f ",         "/",     "//",  "-1", "-9",  "0",       "2147483648",
        "1e39", "nan",     " ",          "\n",         "\r",    "\t",  "#",  "\\",  "usemtl ", "m",
        "o x",  "mtllib ", "newmtl m\n", "Kd 1 0 0\n", "l 1 2", "p 1", "g ", "s 1", "\0",      "3"};
    feed_mutated_inputs(corpus(), tokens, feed);
}

}  // namespace
