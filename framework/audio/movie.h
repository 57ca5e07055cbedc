// Movie audio: a lock-free table of up to 32 sources that the audio road pumps once per block, and the movie
// class as built here, without video support.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/graphics/pimage.h"

namespace ostrel {

class PGraphics;
class PAudio;

// Anything that wants to be told of every processed audio block.
class IMovieAudioSource {
public:
    virtual ~IMovieAudioSource() = default;
    virtual void pump_audio_block(unsigned int frames, unsigned int sample_rate) = 0;
};

inline constexpr int max_movie_audio_sources = 32;

// Null marks a free slot.
extern std::atomic<IMovieAudioSource*> movie_audio_sources[max_movie_audio_sources];
// Even while no pump runs, odd while one does; every completed pump adds 2.
extern std::atomic<uint64_t> movie_audio_pump_sequence;

// Enters `source` once; warns when the table is full.
void register_movie_audio_source(IMovieAudioSource* source);
// Removes `source` and waits for a pump that may still use it; refused from inside a pump.
void unregister_movie_audio_source(IMovieAudioSource* source);
// Hands the block to every registered source; skipped while another pump runs.
void pump_all_movie_audio_sources(unsigned int frames, unsigned int sample_rate);

// Known only as the parameter of `Movie::set_listener`.
class MovieListener {
public:
    virtual ~MovieListener() = default;
};

// Playback statistics; all zero in this build.
struct MovieStats {
    uint64_t frames_decoded = 0;
    uint64_t frames_dropped = 0;
    uint64_t audio_blocks = 0;
    double decode_seconds = 0.0;
};

// A movie without video support: an empty image; constructing one logs an error, and every operation is
// neutral.
class Movie : public PImage, public IMovieAudioSource {
public:
    Movie(const std::string& path, int flags);
    ~Movie() override = default;

    bool available() const { return false; }
    bool read(PGraphics*) { return false; }
    int init_from_file(const std::string&, int) { return -1; }
    void init_audio_resampler(unsigned int) {}
    void calculate_frame_duration() {}
    void playback_loop() {}
    void decode_video_frame() {}
    void decode_audio_packets() {}
    void do_seek(float) {}
    void perform_seek(float) {}
    void play() {}
    void loop() {}
    void noLoop() {}
    void pause() {}
    void stop() {}
    void frameRate(float) {}
    float frameRate() const { return 0.0f; }
    void speed(float) {}
    float duration() const { return 0.0f; }
    float time() const { return 0.0f; }
    void jump(float) {}
    void seek(float, int) {}
    int frameNumber() const { return 0; }
    MovieStats getStats() const { return {}; }
    void set_verbose_log_interval(int) {}
    bool has_video() const { return false; }
    bool has_audio() const { return false; }
    int audio_channels() const { return 0; }
    int audio_sample_rate() const { return 0; }
    void set_volume(float) {}
    void set_resample_audio_to_consumer(bool) {}
    void reload(PGraphics*) {}
    void set_listener(MovieListener*) {}
    void connect_audio() {}
    bool read_audio_block(const PAudio&) { return false; }
    void pump_audio_block(unsigned int, unsigned int) override {}
    // The frame loop calls this once per drawn frame; no movie raises events here.
    static void dispatch_pending_events() {}

    static std::vector<Movie*> sInstances;
    static std::mutex sInstancesMutex;
};

}  // namespace ostrel
