// Replays the rasteriser's fuzz corpus and the W3C reftests of librsvg2-tests (when installed) through its fuzz
// entry, then a short run of mutated inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/graphics/svg/svg_test_support.h"
#include "tests/support/fuzz_replay.h"

namespace {

// Both tests push SVG text through the rasteriser's fuzz entry and check nothing themselves: that
// entry aborts when the parser returns null or its two drawings differ, which ends the test
// process. The corpus serves twice, replayed as it stands in the first test and as the source of
// mutations in the second. The entry's rasteriser is static, so inputs run in one process share it
// and a failure can depend on the inputs before it.
const std::string corpus = "tests/framework/graphics/svg/raster_fuzz_corpus";

TEST(SvgRasterFuzz, CorpusReplaysWithoutCrashing) {
    // The corpus goes first because the skip below leaves the test body: a run reported as skipped
    // has still replayed the corpus.
    replay_fuzz_corpus(corpus);
    const auto w3c = svgtest::w3c_reftests();
    if (w3c.empty()) GTEST_SKIP() << "librsvg2-tests is not installed";
    // Target size, scale and offsets come from a hash of the text, so a file is drawn the same way
    // on each run, but changing one byte can change them all. An empty text, for example, hashes
    // to 2166136261, which gives a target of 6 by 56 pixels, scale 0.5 and offsets -13.5 and 63.5.
    for (const auto& text : w3c) feed_fuzz_entry(text);
}

TEST(SvgRasterFuzz, MutatedDrawingsNeverCrash) {
    // Many tokens are halves of an attribute or element, so that joining them can give valid
    // markup as well as broken nesting and quotes: "stroke-width='", "1e39" and "'" make a width
    // beyond the range of float, while 1e-39 is below its smallest normal value. The url(#g)
    // paints and both gradient tokens use the id g, so a reference can find its gradient, find
    // none or meet the id twice.
    static const std::vector<std::string> tokens = {"<svg ",
                                                    "<path d='",
                                                    "<rect ",
                                                    "<circle ",
                                                    "<line ",
                                                    "<polyline points='",
                                                    "'",
                                                    "/>",
                                                    ">",
                                                    " ",
                                                    "M",
                                                    "m",
                                                    "L",
                                                    "C",
                                                    "Q",
                                                    "A",
                                                    "a",
                                                    "Z",
                                                    "H",
                                                    "v",
                                                    "0",
                                                    "1",
                                                    "-",
                                                    ".",
                                                    "e",
                                                    "1e39",
                                                    "1e-39",
                                                    "nan",
                                                    "inf",
                                                    "9999999",
                                                    "stroke='#000' ",
                                                    "stroke-width='",
                                                    "stroke-dasharray='",
                                                    "stroke-dashoffset='",
                                                    "stroke-linejoin='round' ",
                                                    "stroke-linejoin='miter' ",
                                                    "stroke-linecap='round' ",
                                                    "stroke-linecap='square' ",
                                                    "stroke-miterlimit='",
                                                    "fill-rule='evenodd' ",
                                                    "fill='url(#g)' ",
                                                    "stroke='url(#g)' ",
                                                    "<linearGradient id='g'>",
                                                    "<radialGradient id='g' r='0'>",
                                                    "<stop offset='",
                                                    "' stop-color='red'/>",
                                                    "</linearGradient>",
                                                    "paint-order='stroke' ",
                                                    "opacity='",
                                                    "transform='scale(",
                                                    ")' ",
                                                    "viewBox='",
                                                    ","};
    // A drawing costs a hundred parses: fewer rounds than the parser's replay.
    feed_mutated_inputs(read_fuzz_corpus(corpus), tokens, feed_fuzz_entry, 1500, 500);
}

}  // namespace
