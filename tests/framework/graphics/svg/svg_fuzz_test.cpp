// Replays the SVG fuzz corpus, the W3C reftests of librsvg2-tests when they are installed, and a bounded run of
// random and mutated inputs through the fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void feed(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::vector<std::string> corpus() { return read_fuzz_corpus("tests/framework/graphics/svg/fuzz_corpus"); }

TEST(SvgFuzz, CorpusReplaysWithoutCrashing) {
    const auto inputs = corpus();
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) feed(input);
    const std::filesystem::path w3c = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1";
    if (!std::filesystem::is_directory(w3c)) GTEST_SKIP() << "librsvg2-tests is not installed";
    for (const auto& entry : std::filesystem::directory_iterator(w3c)) {
        if (entry.path().extension() != ".svg") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        feed(s.str());
    }
}

TEST(SvgFuzz, RandomAndMutatedInputsNeverCrash) {
    static const std::vector<std::string> tokens = {"<svg ",
                                                    "<g ",
                                                    "</g>",
                                                    "<path d='",
                                                    "<rect ",
                                                    "<circle ",
                                                    "<linearGradient id='a' ",
                                                    "<stop ",
                                                    "<style>",
                                                    "</style>",
                                                    "<defs>",
                                                    "</defs>",
                                                    "/>",
                                                    ">",
                                                    "<",
                                                    "'",
                                                    "\"",
                                                    "=",
                                                    " ",
                                                    "M",
                                                    "m",
                                                    "A",
                                                    "a",
                                                    "Z",
                                                    "C",
                                                    "S",
                                                    "Q",
                                                    "T",
                                                    "H",
                                                    "v",
                                                    "1",
                                                    "0",
                                                    "-",
                                                    ".",
                                                    "e",
                                                    "1e39",
                                                    "1e-39",
                                                    "%",
                                                    "px",
                                                    "em",
                                                    "url(#a)",
                                                    "xlink:href='#a'",
                                                    "transform='rotate(",
                                                    "scale(",
                                                    ")",
                                                    ",",
                                                    "class='a'",
                                                    ".a{",
                                                    "}",
                                                    "fill:",
                                                    ";",
                                                    "style='",
                                                    "<!--",
                                                    "-->",
                                                    "<![CDATA[",
                                                    "]]>",
                                                    "viewBox='",
                                                    "preserveAspectRatio='xMidYMid slice'",
                                                    "rgb(",
                                                    "#",
                                                    "\0"};
    feed_mutated_inputs(corpus(), tokens, feed);
}

}  // namespace
