// Phrase rendering: frame tables, transitions, pitch contour and the formant and burst synthesis.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/entities/speech/sam_engine.h"
#include "app/entities/speech/sam_tables.h"

namespace sam {

namespace {

// Writes one output of `kind` with the byte `value` at the advanced output position.
void output(SamEngine& e, int kind, uint8_t value) {
    e.output_position += kOutputTiming[e.previous_kind][kind];
    e.previous_kind = kind;
    const size_t at = static_cast<size_t>(e.output_position / 50);
    for (size_t k = 0; k < 5; ++k)
        if (at + k < e.output.size()) e.output[at + k] = value;
}

// Turns the last 30 frames before `f` into a ramp of the pitch period by `direction` per frame.
void pitch_ramp(SamEngine& e, int f, int direction) {
    int x = std::max(f - 30, 0);
    while (x < f && e.pitches[x] == 127) ++x;
    if (x >= f) return;
    uint8_t v = static_cast<uint8_t>(e.pitches[x] + direction);
    e.pitches[x] = v;
    for (int y = x + 1; y < f; ++y) {
        if (e.pitches[y] == 255) continue;
        v = static_cast<uint8_t>(v + direction);
        e.pitches[y] = v;
    }
}

// Linear interpolation of one table over `count` frames from `start`, with a Bresenham remainder.
void interpolate(std::array<uint8_t, 256>& t, uint8_t start, uint8_t count, int8_t delta) {
    if (count == 0) return;
    const int step = delta / count;  // truncates toward zero
    const int rest = std::abs(delta) % count;
    int accumulator = 0;
    for (int k = 1; k < count; ++k) {
        int v = static_cast<uint8_t>(t[static_cast<uint8_t>(start + k - 1)] + step);
        accumulator += rest;
        if (accumulator >= count) {
            accumulator -= count;
            if (delta < 0)
                --v;
            else if (v != 0)
                ++v;
        }
        t[static_cast<uint8_t>(start + k)] = static_cast<uint8_t>(v);
    }
}

// Blends the frame tables across every boundary of the phrase, over lengths set by blend rank.
void transitions(SamEngine& e, const uint8_t* ph, const uint8_t* ln) {
    uint8_t boundary = 0;
    for (int i = 0; ph[i] != kEnd && ph[i + 1] != kEnd; ++i) {
        const PhonemeData& c = kPhonemes[ph[i]];
        const PhonemeData& x = kPhonemes[ph[i + 1]];
        boundary = static_cast<uint8_t>(boundary + ln[i]);
        uint8_t phase1, phase2;
        if (c.blend_rank == x.blend_rank) {
            phase1 = c.blend_out, phase2 = x.blend_out;
        } else if (c.blend_rank < x.blend_rank) {
            phase1 = x.blend_in, phase2 = x.blend_out;
        } else {
            phase1 = c.blend_out, phase2 = c.blend_in;
        }
        const uint8_t sum = static_cast<uint8_t>(phase1 + phase2);
        if (static_cast<int8_t>(sum - 2) < 0) continue;
        const uint8_t start = static_cast<uint8_t>(boundary - phase1);

        const uint8_t half_c = ln[i] / 2, half_x = ln[i + 1] / 2;
        const int8_t pitch_delta = static_cast<int8_t>(e.pitches[static_cast<uint8_t>(boundary + half_x)] -
                                                       e.pitches[static_cast<uint8_t>(boundary - half_c)]);
        interpolate(e.pitches, start, static_cast<uint8_t>(half_c + half_x), pitch_delta);
        for (auto* t : {&e.freq1, &e.freq2, &e.freq3, &e.amp1, &e.amp2, &e.amp3}) {
            const int8_t delta = static_cast<int8_t>((*t)[static_cast<uint8_t>(boundary + phase2)] - (*t)[start]);
            interpolate(*t, start, sum, delta);
        }
    }
}

// Plays a stored noise burst: a whole unvoiced block, or a few bytes of a voiced one per period.
void render_burst(SamEngine& e, uint8_t g, uint8_t frame, uint8_t& voiced_offset) {
    const int block = std::clamp((g & 7) - 1, 0, 4);
    const uint8_t* bits = kBurstBits.data() + block * 256;
    if (g & 0xF8) {
        for (int offset = (g & 0xF8) ^ 0xFF; offset < 256; ++offset)
            for (int b = 7; b >= 0; --b) {
                if ((bits[offset] >> b) & 1)
                    output(e, 2, 80);
                else
                    output(e, 1, kNoiseZeroLevel[block]);
            }
        return;
    }
    for (int n = e.pitches[frame] / 16 + 1; n > 0; --n, ++voiced_offset)
        for (int b = 7; b >= 0; --b) {
            const bool one = (bits[voiced_offset] >> b) & 1;
            output(e, one ? 3 : 4, one ? 160 : 96);
        }
}

// Writes one step of the two sine formants and the square third formant of frame `y`.
void formant_output(SamEngine& e, uint8_t y, uint8_t p1, uint8_t p2, uint8_t p3) {
    e.output_position += kOutputTiming[e.previous_kind][0];
    e.previous_kind = 0;
    const size_t at = static_cast<size_t>(e.output_position / 50);
    if (at >= e.output.size()) return;  // past the buffer, or a run that only measures
    const int a1 = e.amp1[y] & 15, a2 = e.amp2[y] & 15, a3 = e.amp3[y] & 15;
    const uint8_t f1 = e.freq1[y], f2 = e.freq2[y], f3 = e.freq3[y];
    const uint8_t d1[5] = {0, uint8_t(f1 / 4), uint8_t(f1 / 2), uint8_t(3 * f1 / 4), f1};
    const uint8_t d2[5] = {0, uint8_t(f2 / 4), uint8_t(f2 / 2), uint8_t(3 * f2 / 4), f2};
    const uint8_t d3[5] = {0, uint8_t(f3 / 4), uint8_t(f3 / 2), uint8_t(3 * f3 / 4), f3};
    for (size_t k = 0; k < 5; ++k) {
        if (at + k >= e.output.size()) break;
        const int sum =
            a1 * kSine[uint8_t(p1 + d1[k])] + a2 * kSine[uint8_t(p2 + d2[k])] + a3 * kSquare[uint8_t(p3 + d3[k])];
        e.output[at + k] = static_cast<uint8_t>((sum / 32) ^ 0x80);
    }
}

}  // namespace

// Builds the frame tables of one phrase and synthesises it.
void render_phrase(SamEngine& e, const uint8_t* ph, const uint8_t* st, const uint8_t* ln) {
    if (ph[0] == kEnd) return;  // an empty phrase has nothing to say: never replay stale frames

    // Frame tables.
    uint8_t f = 0;
    for (int i = 0; ph[i] != kEnd; ++i) {
        const uint8_t p = ph[i];
        if (p == FULL_STOP) pitch_ramp(e, f, +1);
        if (p == QUESTION) pitch_ramp(e, f, -1);
        const PhonemeData& d = kPhonemes[p];
        const uint8_t pitch = static_cast<uint8_t>(e.pitch + kStressPitch[std::min<int>(st[i], 9)]);
        uint8_t n = ln[i];
        do {
            e.pitches[f] = pitch;
            e.freq1[f] = e.freq1_table[p];
            e.freq2[f] = e.freq2_table[p];
            e.freq3[f] = d.freq3;
            e.amp1[f] = d.amp1;
            e.amp2[f] = d.amp2;
            e.amp3[f] = d.amp3;
            e.sampled[f] = d.sampled;
            ++f;
        } while (--n != 0);
    }
    transitions(e, ph, ln);

    uint8_t frames = 0;
    for (int i = 0; ph[i] != kEnd; ++i) frames = static_cast<uint8_t>(frames + ln[i]);

    if (!e.sing)
        for (int i = 0; i < 256; ++i) e.pitches[i] = static_cast<uint8_t>(e.pitches[i] - (e.freq1[i] >> 1));
    for (auto* t : {&e.amp1, &e.amp2, &e.amp3})
        for (auto& a : *t) a = a <= 16 ? kAmplitudeRescale[a] : 0;

    if (e.debug) {
        std::printf("Final data for speech output:\n\n flags ampl1 freq1 ampl2 freq2 ampl3 freq3 pitch\n");
        for (int i = 0; i < frames; ++i)
            std::printf("%5i %5i %5i %5i %5i %5i %5i %5i\n", e.sampled[i], e.amp1[i], e.freq1[i], e.amp2[i], e.freq2[i],
                        e.amp3[i], e.freq3[i], e.pitches[i]);
    }

    // Synthesis.
    uint8_t y = 0, p1 = 0, p2 = 0, p3 = 0, voiced_offset = 0;
    uint8_t glottal = e.pitches[0];
    uint8_t quarter = static_cast<uint8_t>(e.pitches[0] - e.pitches[0] / 4);
    uint8_t speed_counter = 72;
    uint8_t remaining = frames;
    for (;;) {
        const uint8_t g = e.sampled[y];
        if (g & 0xF8) {
            render_burst(e, g, y, voiced_offset);
            y = static_cast<uint8_t>(y + 2);
            if (remaining <= 2) break;  // a burst in the last frame ends the phrase instead of wrapping
            remaining = static_cast<uint8_t>(remaining - 2);
            speed_counter = e.speed;
        } else {
            formant_output(e, y, p1, p2, p3);
            if (--speed_counter == 0) {
                ++y;
                if (--remaining == 0) break;
                speed_counter = e.speed;
            }
        }
        bool restart = --glottal == 0;
        if (!restart) {
            if (--quarter == 0 && g != 0) {
                render_burst(e, g, y, voiced_offset);
                restart = true;
            } else {
                p1 = static_cast<uint8_t>(p1 + e.freq1[y]);
                p2 = static_cast<uint8_t>(p2 + e.freq2[y]);
                p3 = static_cast<uint8_t>(p3 + e.freq3[y]);
            }
        }
        if (restart) {
            p1 = p2 = p3 = 0;
            glottal = e.pitches[y];
            quarter = static_cast<uint8_t>(e.pitches[y] - e.pitches[y] / 4);
        }
    }
}

// Cuts the list into phrases at its breaks and renders each.
void render_phrases(SamEngine& e) {
    uint8_t ph[kPhraseCapacity], st[kPhraseCapacity], ln[kPhraseCapacity];
    int n = 0, frames = 0;
    auto flush = [&] {
        ph[n] = kEnd;
        render_phrase(e, ph, st, ln);
        n = 0;
        frames = 0;
    };
    for (int i = 0; i < 256; ++i) {
        const uint8_t p = e.phoneme[i];
        if (p == kEnd) break;
        if (p == PAUSE) continue;
        if (p == kBreak) {
            flush();
            continue;
        }
        // A phrase too long for the phrase arrays or the 256-frame tables (a long run without a
        // pause to breathe at) goes on as a new phrase instead of overrunning or wrapping them.
        const int length = e.length[i] == 0 ? 256 : e.length[i];
        if (n == kPhraseCapacity - 1 || (n > 0 && frames + length > 256)) flush();
        ph[n] = p, st[n] = e.stress[i], ln[n] = e.length[i];
        ++n;
        frames += length;
    }
    flush();
}

}  // namespace sam
