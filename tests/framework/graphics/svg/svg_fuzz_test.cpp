// Replays the SVG fuzz corpus, the W3C reftests of librsvg2-tests when they are installed, and a bounded run of
// random and mutated inputs through the fuzz entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/graphics/svg/svg_test_support.h"
#include "tests/support/fuzz_replay.h"

namespace {

// Both tests start from this directory: the first replays its inputs as they are, the second uses
// them as the seeds to mutate. The path is relative, so it holds no machine's layout.
const std::string corpus = "tests/framework/graphics/svg/fuzz_corpus";

// The entry aborts the process when the parsed model breaks a rule, so a bad input shows up as a
// crash of the whole test program and not as a failed expectation.
TEST(SvgFuzz, CorpusReplaysWithoutCrashing) {
    replay_fuzz_corpus(corpus);
    // The corpus has already been replayed here. Without the reftests the test is reported as
    // skipped, yet a crash on a corpus input would still have ended the run before this point.
    const auto w3c = svgtest::w3c_reftests();
    if (w3c.empty()) GTEST_SKIP() << "librsvg2-tests is not installed";
    // The length of each text matters as well as its content: the entry parses inputs of odd size
    // in em and those of even size in px.
    for (const auto& text : w3c) feed_fuzz_entry(text);
}

// Nothing is expected of the parsed result beyond what the entry itself checks, because a mutated
// document has no known right answer.
TEST(SvgFuzz, RandomAndMutatedInputsNeverCrash) {
    // Fragments of markup, path data, style rules and numbers. Many are deliberately unbalanced,
    // such as a path tag whose quote stays open, so that joined pieces reach states a well-formed
    // file would not. The id 'a', url(#a), '#a', class='a' and .a{ share one name, so references
    // and rules can find a target. 1e39 is beyond the range of a float and 1e-39 is below its
    // smallest normal value.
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
    // The corpus supplies whole documents and the tokens supply syntax, so mutation can get past
    // the first tag more often than random bytes would.
    feed_mutated_inputs(read_fuzz_corpus(corpus), tokens, feed_fuzz_entry);
}

}  // namespace
