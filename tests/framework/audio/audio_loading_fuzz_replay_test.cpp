// Replays the loading fuzz target over a corpus made at test time: valid files of every encoding and
// container, cut at many lengths and with bytes flipped, plus the saved corpus folder (seeds and
// inputs that once hung or crashed the decoders).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "framework/audio/audio_utilities.h"
#include "framework/console/console.h"
#include "tests/framework/audio/audio_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace ostrel {
namespace {

struct QuietLogs {
    QuietLogs() {
        set_error_output_function([](const std::string&) {});
    }
    ~QuietLogs() { set_error_output_function({}); }
};

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> files;
    // The other containers dr_wav reads (W64, AIFF, AIFC, big-endian RIFX) come under a ".wav" name too.
    const char* formats[] = {"-b 8 -e unsigned-integer",
                             "-b 16",
                             "-b 24",
                             "-b 32 -e floating-point",
                             "-b 64 -e floating-point",
                             "-c 3 -b 16",
                             "-b 24 -t wavpcm",
                             "-b 16 -t w64",
                             "-b 24 -t aiff",
                             "-b 8 -t aiff",
                             "-b 32 -e floating-point -t aifc",
                             "-b 16 -B"};
    int n = 0;
    for (const char* format : formats) {
        const auto path = testing::sox_wav("seed" + std::to_string(n++) + ".wav", std::string("-r 8000 -c 2 ") + format,
                                           "sine 300 whitenoise whitenoise", 0.02);
        files.push_back(testing::read_bytes(path));
    }
    for (const char* mode : {"cbr", "vbr"}) {
        const auto path = testing::lame_mp3(std::string("seed-") + mode + ".mp3", 22050, 2, mode, 0.2);
        if (!path.empty()) files.push_back(testing::read_bytes(path));
    }
    return files;
}

TEST(AudioLoadingFuzz, ReplaysTheCorpusWithoutFaults) {
    QuietLogs quiet;
    const auto files = seeds();
    ASSERT_GE(files.size(), 7u);
    uint32_t random = 23;
    for (const auto& file : files) {
        LLVMFuzzerTestOneInput(file.data(), file.size());
        // Every cut of the header region, then coarser cuts through the data.
        for (size_t cut = 0; cut < file.size(); cut += cut < 128 ? 1 : 97) {
            LLVMFuzzerTestOneInput(file.data(), cut);
        }
        // Flipped bytes, mostly in the header where the sizes and counts live.
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> mutated = file;
            for (int flips = 0; flips < 1 + round % 4; ++flips) {
                random = AudioUtilities::x32_step(random);
                const size_t span = round % 3 == 0 ? mutated.size() : std::min<size_t>(mutated.size(), 64);
                mutated[random % span] ^= static_cast<uint8_t>(random >> 24 | 1);
            }
            LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
        }
    }
    const auto saved = std::filesystem::path(testing::script("fuzz_corpus"));
    if (std::filesystem::is_directory(saved)) {
        for (const auto& entry : std::filesystem::directory_iterator(saved)) {
            const auto bytes = testing::read_bytes(entry.path());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
}  // namespace ostrel
