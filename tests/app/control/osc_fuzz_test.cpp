// Replays the OSC fuzz corpus and a bounded run of random and mutated datagrams through the fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

namespace {

// Shared by both tests: one replays these inputs as they are, the other uses them as the base for
// mutation.
const char* const corpus = "tests/app/control/osc_corpus";

// The entry prints rejected packets to standard error; the replay only looks for crashes.
class OscFuzz : public ::testing::Test {
protected:
    // GoogleTest allows one stderr capture at a time, so TearDown has to end this one or the next
    // test's capture would abort. The captured text is thrown away.
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { testing::internal::GetCapturedStderr(); }
};

TEST_F(OscFuzz, CorpusReplaysWithoutCrashing) { replay_fuzz_corpus(corpus); }

TEST_F(OscFuzz, RandomAndMutatedInputsNeverCrash) {
    // Fragments of OSC syntax: addresses, type tags, the bundle header and big-endian 32-bit
    // numbers such as 8, 0x7ffffffc and -1, which can land where a size is read. Strings holding
    // NUL bytes pass their length explicitly; without it the constructor would stop at the first
    // NUL and "\0\0\0\x08" would become empty.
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
    feed_mutated_inputs(read_fuzz_corpus(corpus), tokens, feed_fuzz_entry);
}

}  // namespace
