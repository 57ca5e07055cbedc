// Replays the OSC fuzz corpus and a bounded run of random and mutated datagrams through the fuzz entry.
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

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/app/control/osc_corpus"); }

// The entry prints rejected packets to standard error; the replay only looks for crashes.
class OscFuzz : public ::testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { testing::internal::GetCapturedStderr(); }
};

TEST_F(OscFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST_F(OscFuzz, RandomAndMutatedInputsNeverCrash) {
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
    feed_mutated_inputs(corpus(), tokens, feed);
}

}  // namespace
