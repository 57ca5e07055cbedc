// Fuzz target for the WAV and MP3 loading path: first-channel decoding as the sample loader does it,
// and the stream reader opened, read to the end, sought and rewound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/audio/audio_file_reader.h"
#include "framework/audio/miniaudio_wrappers.h"
#include "framework/console/console.h"

// libFuzzer only: the loaders' error lines would flood the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ostrel::set_error_output_function([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    for (bool mp3 : {false, true}) {
        miniaudio::FirstChannelDecoder decoder;
        if (!decoder.open(mp3, data, size)) continue;
        // A million frames at most, counted first where the header only bounds them, then decoded in pieces.
        const uint64_t count = decoder.count_frames(1 << 20);
        std::vector<float> first(4096);
        uint64_t total = 0;
        while (total <= count && total <= (1 << 20)) {
            const uint64_t got = decoder.read(first.data(), first.size());
            total += got;
            if (got < first.size()) break;
        }
        if (total > 0) {
            volatile float edge = first.front();
            (void)edge;
        }
    }
    AudioFileReader handle;
    if (!handle.open_memory(data, size)) return 0;
    AudioFileReader::Reader& reader = *handle.reader;
    const int channels = reader.get_channels();
    if (channels <= 0 || channels > 4096) return 0;
    std::vector<float> block(static_cast<size_t>(channels) * 512);
    for (int i = 0; i < 10000 && !reader.is_end(); ++i) {
        if (reader.read(512, block.data()) == 0) break;
    }
    reader.seek(reader.get_frame_count() / 2);
    reader.read(512, block.data());
    reader.rewind();
    reader.read(1, block.data());
    return 0;
}
