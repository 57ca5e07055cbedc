// Replays the start-up files' fuzz corpus and a bounded run of mutated documents through the fuzz
// entry: the theme and state readers take any file, the state keeps its ranges and reads back as
// written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

namespace {

// The path is relative. The same files serve as plain replays and as the seeds for mutation.
const char* const corpus = "tests/app/shell/start/startup_json_corpus";

// There are no expectations here: the fuzz entry aborts when a range or the write-and-read-back
// check fails, so a fault shows as the death of the test process.
TEST(StartupJsonFuzz, CorpusReplaysWithoutCrashing) { replay_fuzz_corpus(corpus); }

TEST(StartupJsonFuzz, MutatedDocumentsNeverCrash) {
    // Fragments for the mutations. The punctuation breaks or rebuilds structure; the escapes and
    // raw bytes give a NUL, half a surrogate pair, an invalid byte and a terminal sequence; 1e999
    // overflows a double and 2147483648 is one more than a 32-bit int holds. The quoted names
    // steer such values towards members of the state and entries of a theme.
    static const std::vector<std::string> tokens = {"{",
                                                    "}",
                                                    "[",
                                                    "]",
                                                    ":",
                                                    ",",
                                                    "\"",
                                                    "\\u0000",
                                                    "\\ud800",
                                                    "\xff",
                                                    "\xc3\xa9",
                                                    "\x1b[2J",
                                                    "true",
                                                    "false",
                                                    "null",
                                                    "1e999",
                                                    "-1e999",
                                                    "2147483648",
                                                    "\"grid\"",
                                                    "\"osc_port\"",
                                                    "\"osc_host\"",
                                                    "\"midi_port\"",
                                                    "\"midi_offset\"",
                                                    "\"snap\"",
                                                    "\"disc\"",
                                                    "\"background\"",
                                                    "\"#12345678\"",
                                                    "\"#fff\""};
    // 4000 bounds the run, so it stays short enough for an ordinary test suite.
    feed_mutated_inputs(read_fuzz_corpus(corpus), tokens, feed_fuzz_entry, 4000);
}

}  // namespace
