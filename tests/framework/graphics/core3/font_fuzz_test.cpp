// Replays the font fuzz corpus (a bitmap and an outline face) through the fuzz entry: the faces whole, cut short
// and with bytes changed, and the bitmap face's text with random edits.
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

TEST(FontFuzz, CorpusCutAndChangedNeverCrashes) {
    const auto files = read_fuzz_corpus("tests/framework/graphics/core3/font_corpus");
    ASSERT_FALSE(files.empty());
    feed_cut_and_changed_inputs(files, 200, feed);
}

TEST(FontFuzz, EditedBitmapFacesNeverCrash) {
    const std::vector<std::string> seeds = read_fuzz_corpus("tests/framework/graphics/core3/font_corpus");
    static const std::vector<std::string> tokens = {
        "BBX ", "0 ",   "12 ",     "-1 ",     "65535 ", "BITMAP\n", "ENDCHAR\n", "STARTCHAR x\n",    "ENCODING ",
        "FF\n", "00\n", "DWIDTH ", "SIZE 8 ", "\n",     "CHARS ",   "7FFF",      "FONTBOUNDINGBOX ", "99999 "};
    feed_mutated_inputs(seeds, tokens, feed);
}

}  // namespace
