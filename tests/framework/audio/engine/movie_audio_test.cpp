// The movie-audio registry: slots, refusal when full, pump exclusion, removal from inside a pump, a concurrent
// stress run (meant for the ThreadSanitizer build too), and the disabled movie.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_audio_devices.h"
#include "framework/audio/movie.h"

namespace {

using fake_audio::Log;

// The counters are plain integers, so this source suits only tests that pump on their own thread.
struct Source : ostrel::IMovieAudioSource {
    int calls = 0;
    unsigned last_frames = 0, last_rate = 0;
    void pump_audio_block(unsigned int frames, unsigned int rate) override {
        ++calls;
        last_frames = frames;
        last_rate = rate;
    }
};

// Passing null counts the free slots, which the tests use to see how full the registry is.
int slots_holding(const ostrel::IMovieAudioSource* s) {
    int n = 0;
    for (auto& slot : ostrel::movie_audio_sources) n += slot.load() == s ? 1 : 0;
    return n;
}

class MovieAudio : public ::testing::Test {
protected:
    void TearDown() override {
        // The slots are global and would otherwise keep pointers to sources that died with the
        // test body. Storing null directly also clears entries that were never unregistered.
        for (auto& slot : ostrel::movie_audio_sources) slot.store(nullptr);
    }
};

TEST_F(MovieAudio, ASourceIsEnteredOnceWhereverItSits) {
    Source a, b;
    ostrel::register_movie_audio_source(&a);
    ostrel::register_movie_audio_source(&b);
    ostrel::register_movie_audio_source(&a);
    EXPECT_EQ(slots_holding(&a), 1);
    // With a free slot ahead of it, a registered source still is not entered a second time.
    ostrel::unregister_movie_audio_source(&a);
    ostrel::register_movie_audio_source(&a);  // takes slot 0
    ostrel::unregister_movie_audio_source(&b);
    Source c;
    ostrel::register_movie_audio_source(&c);    // takes slot 1
    ostrel::unregister_movie_audio_source(&a);  // slot 0 free, c in slot 1
    // The whole registry has to be searched before a free slot is taken: stopping at empty slot 0
    // would enter c a second time beside slot 1.
    ostrel::register_movie_audio_source(&c);
    EXPECT_EQ(slots_holding(&c), 1);
    ostrel::register_movie_audio_source(nullptr);
    // One of the 32 slots holds c, and registering null used up none.
    EXPECT_EQ(slots_holding(nullptr), 31);
}

TEST_F(MovieAudio, TheThirtyThirdSourceIsRefusedUntilOneLeaves) {
    // One more than the registry holds. The vector gets its full size up front, so the registered
    // addresses stay valid.
    std::vector<Source> sources(33);
    Log log;
    for (Source& s : sources) ostrel::register_movie_audio_source(&s);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("too many movie audio sources ( max 32 ). audio of this movie will not be pumped."),
              std::string::npos);
    EXPECT_EQ(slots_holding(&sources[32]), 0);
    // Opens a gap in the middle, so the late source must be able to take any free slot and not
    // just one at the end.
    ostrel::unregister_movie_audio_source(&sources[7]);
    ostrel::register_movie_audio_source(&sources[32]);
    EXPECT_EQ(slots_holding(&sources[32]), 1);
    ostrel::pump_all_movie_audio_sources(512, 48000);
    EXPECT_EQ(sources[7].calls, 0);
    EXPECT_EQ(sources[32].calls, 1);
    EXPECT_EQ(sources[32].last_frames, 512u);
    EXPECT_EQ(sources[32].last_rate, 48000u);
}

TEST_F(MovieAudio, PumpAdvancesTheSequenceAndSkipsWhileAnotherRuns) {
    Source a;
    const uint64_t start = ostrel::movie_audio_pump_sequence.load();
    ostrel::pump_all_movie_audio_sources(64, 44100);
    // A pump raises the sequence by one on entry and one on exit, even with no sources, so an odd
    // value means a pump is running.
    EXPECT_EQ(ostrel::movie_audio_pump_sequence.load(), start + 2);
    ostrel::register_movie_audio_source(&a);
    // From an even start, start + 3 is odd and looks like a pump in progress. The next call must
    // return without touching the source or the sequence.
    ostrel::movie_audio_pump_sequence.store(start + 3);  // another pump is running
    ostrel::pump_all_movie_audio_sources(64, 44100);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(ostrel::movie_audio_pump_sequence.load(), start + 3);
    // Made even again before the removal below, which would otherwise face a pump that never ends.
    ostrel::movie_audio_pump_sequence.store(start + 4);
    ostrel::unregister_movie_audio_source(&a);
    Source stranger;
    ostrel::unregister_movie_audio_source(&stranger);  // returns at once
    ostrel::unregister_movie_audio_source(nullptr);
}

struct SelfRemover : ostrel::IMovieAudioSource {
    int calls = 0;
    void pump_audio_block(unsigned int, unsigned int) override {
        ++calls;
        // Runs on the pumping thread itself, so waiting here for the pump to finish would be
        // waiting for its own return.
        ostrel::unregister_movie_audio_source(this);
    }
};

TEST_F(MovieAudio, RemovalFromInsideAPumpIsRefusedInsteadOfWaitingForever) {
    SelfRemover s;
    ostrel::register_movie_audio_source(&s);
    Log log;
    ostrel::pump_all_movie_audio_sources(64, 48000);
    EXPECT_EQ(s.calls, 1);
    // The refused removal leaves the source in its slot; the fixture clears it after s is gone,
    // and no pump runs in between.
    EXPECT_EQ(slots_holding(&s), 1);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("'unregister_movie_audio_source' :: called from inside a pump"), std::string::npos);
    // Even again, so the pump finished normally and later pumps are not shut out.
    EXPECT_EQ(ostrel::movie_audio_pump_sequence.load() % 2, 0u);
}

// After unregister returns, the source is never called again: each source poisons itself once removed.
struct Guarded : ostrel::IMovieAudioSource {
    std::atomic<bool> removed{false};
    std::atomic<int> late_calls{0};
    void pump_audio_block(unsigned int, unsigned int) override {
        // Relaxed access adds no ordering of its own, so any ordering between the last pump and
        // the removal has to come from the registry.
        if (removed.load(std::memory_order_relaxed)) late_calls.fetch_add(1);
    }
};

TEST_F(MovieAudio, ConcurrentRegistrationRemovalAndPumpingStaySafe) {
    std::atomic<bool> stop{false};
    std::thread pumper([&] {
        while (!stop.load()) ostrel::pump_all_movie_audio_sources(256, 48000);
    });
    // A second pumper makes the two compete for the sequence, so skipping is exercised along with
    // removal.
    std::thread second_pumper([&] {
        while (!stop.load()) ostrel::pump_all_movie_audio_sources(128, 44100);
    });
    std::atomic<int> late{0};
    std::vector<std::thread> workers;
    // Four workers with 300 rounds make 1200 short-lived sources, but at most four are registered
    // at once, so the limit of 32 is never met.
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                Guarded g;
                ostrel::register_movie_audio_source(&g);
                std::this_thread::yield();
                // Must not return while a pump is still inside g, because g lives on this stack
                // and is destroyed at the end of the round.
                ostrel::unregister_movie_audio_source(&g);
                g.removed.store(true, std::memory_order_relaxed);
                late += g.late_calls.load();
            }
        });
    }
    // The workers finish while both pumpers still run, so every removal meets live pumping. The
    // final slot and sequence checks need all threads joined.
    for (std::thread& w : workers) w.join();
    stop = true;
    pumper.join();
    second_pumper.join();
    EXPECT_EQ(late.load(), 0);
    EXPECT_EQ(slots_holding(nullptr), 32);
    EXPECT_EQ(ostrel::movie_audio_pump_sequence.load() % 2, 0u);
}

TEST(Movie, IsBuiltWithoutVideo) {
    // Created before the movie, because the error is printed by the constructor. The count is
    // checked before init_from_file is called, so it covers construction alone.
    Log log;
    ostrel::Movie movie("clip.mp4", 0);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("OSTREL.ERROR"), std::string::npos);
    EXPECT_NE(log.errors[0].find("+++ Movie: video support is disabled"), std::string::npos);
    EXPECT_FALSE(movie.available());
    EXPECT_EQ(movie.duration(), 0.0f);
    EXPECT_EQ(movie.init_from_file("clip.mp4", 0), -1);
    // The disabled movie never enters the registry, so this test needs no fixture to clear the
    // slots.
    EXPECT_EQ(slots_holding(&movie), 0);
}

}  // namespace
