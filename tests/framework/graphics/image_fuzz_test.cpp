// Replays the image fuzz corpus (small files of every format stb reads) whole, cut short and with bytes changed
// through the fuzz entry: under the sanitizers this is where the decoders and the resampler meet bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(ImageFuzz, CorpusCutAndChangedNeverCrashes) {
    const auto files = read_fuzz_corpus("tests/framework/graphics/image_corpus");
    ASSERT_FALSE(files.empty());
    feed_cut_and_changed_inputs(files, 200, [](const std::string& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    });
}

}  // namespace
