// Replays the start-up files' fuzz corpus and a bounded run of mutated documents through the fuzz
// entry: the theme and state readers take any file, the state keeps its ranges and reads back as
// written.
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

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/app/shell/start/startup_json_corpus"); }

TEST(StartupJsonFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
}

TEST(StartupJsonFuzz, MutatedDocumentsNeverCrash) {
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
    feed_mutated_inputs(corpus(), tokens, feed, 4000);
}

}  // namespace
