/*
 * Picks a WAV or MP3 decoder from the leading bytes of a memory buffer and opens it on a private
 * copy; when the decoder fails to open, the object goes back to its empty state.
 */
#include "framework/audio/audio_file_reader.h"

#include <cstring>

#include "framework/audio/miniaudio_wrappers.h"
#include "framework/console/console.h"

namespace ostrel {

AudioFileReader::~AudioFileReader() {
    if (reader && opened) reader->close();
    reader.reset();
    opened = false;
}

bool AudioFileReader::open_memory(const uint8_t* data, size_t size) {
    if (opened) return false;
    // The "WAVE" tag fills bytes 8 to 11, so the comparison below needs at least 12 bytes.
    if (data == nullptr || size <= 11) {
        error("@AudioFileReader: invalid memory buffer");
        return false;
    }
    if (std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
        type = WAV;
        reader = miniaudio::make_wav_reader();
    } else if (std::memcmp(data, "ID3", 3) == 0 || (data[0] == 0xFF && data[1] >= 0xE0)) {
        type = MP3;
        reader = miniaudio::make_mp3_reader();
    } else {
        error("@AudioFileReader: unknown in-memory file type");
        return false;
    }
    // The decoder reads from `bytes`, so the caller may free its own memory after the call.
    bytes.assign(data, data + size);
    if (reader->open_memory(bytes.data(), bytes.size())) {
        opened = true;
        return true;
    }
    reader.reset();
    type = NONE;
    std::vector<uint8_t>().swap(bytes);
    error("@AudioFileReader: error opening in-memory buffer");
    return false;
}

}  // namespace ostrel
