/*
 * Keeps audio sources in a fixed table of atomic pointers and hands blocks to them without a
 * mutex. Registering claims a free slot by compare-and-swap, and a pump walks the table in slot
 * order. The sequence counter ties removal to pumping: a pump holds it odd while it runs, and a
 * removal that finds it odd yields until it changes.
 */
#include "framework/audio/movie.h"

#include <sched.h>

#include "framework/console/console.h"

namespace ostrel {

std::atomic<IMovieAudioSource*> movie_audio_sources[max_movie_audio_sources];
std::atomic<uint64_t> movie_audio_pump_sequence{0};

std::vector<Movie*> Movie::sInstances;
std::mutex Movie::sInstancesMutex;

namespace {
// Whether this thread is inside `pump_all_movie_audio_sources`: a removal from there would wait for itself.
thread_local bool pumping_on_this_thread = false;
}  // namespace

void register_movie_audio_source(IMovieAudioSource* source) {
    if (source == nullptr) return;
    // Already entered anywhere: stays entered once.
    for (auto& slot : movie_audio_sources) {
        if (slot.load(std::memory_order_acquire) == source) return;
    }
    for (auto& slot : movie_audio_sources) {
        IMovieAudioSource* expected = nullptr;
        if (slot.compare_exchange_strong(expected, source, std::memory_order_acq_rel)) return;
        // A failed exchange leaves the slot's occupant in `expected`; if that is `source`, another
        // thread entered it after the scan above.
        if (expected == source) return;
    }
    warning("too many movie audio sources ( max ", max_movie_audio_sources,
            " ). audio of this movie will not be pumped.");
}

void unregister_movie_audio_source(IMovieAudioSource* source) {
    if (source == nullptr) return;
    if (pumping_on_this_thread) {
        warning("'unregister_movie_audio_source' :: called from inside a pump, which it would wait for forever. ",
                "the source stays registered.");
        return;
    }
    for (auto& slot : movie_audio_sources) {
        // Reset for every slot, because a failed exchange overwrites it with that slot's pointer.
        IMovieAudioSource* expected = source;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    const uint64_t seen = movie_audio_pump_sequence.load(std::memory_order_acquire);
    // Waits for the value to change, not to turn even: having seen 5, it leaves at 6 or at a later
    // pump's 7.
    if ((seen & 1u) == 0) return;
    while (movie_audio_pump_sequence.load(std::memory_order_acquire) == seen) sched_yield();
}

void pump_all_movie_audio_sources(unsigned int frames, unsigned int sample_rate) {
    uint64_t seq = movie_audio_pump_sequence.load(std::memory_order_acquire);
    if ((seq & 1u) != 0) return;
    // Of two threads that both read 4, one moves it to 5 and pumps; the other returns, skipping
    // its block.
    if (!movie_audio_pump_sequence.compare_exchange_strong(seq, seq | 1u, std::memory_order_acq_rel)) return;
    pumping_on_this_thread = true;
    for (auto& slot : movie_audio_sources) {
        if (IMovieAudioSource* s = slot.load(std::memory_order_acquire)) s->pump_audio_block(frames, sample_rate);
    }
    pumping_on_this_thread = false;
    movie_audio_pump_sequence.fetch_add(1, std::memory_order_acq_rel);
}

Movie::Movie(const std::string&, int) { error("+++ Movie: video support is disabled"); }

}  // namespace ostrel
