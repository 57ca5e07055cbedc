// The speech engine's working state and its stages, in the order one pass runs them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sam {

// One engine state: built fresh for each estimate and rendering attempt, discarded afterwards.
struct SamEngine {
    SamEngine();

    uint8_t speed = 72, pitch = 64, mouth = 128, throat = 128;
    bool sing = false;
    int debug = 0;

    std::array<uint8_t, 256> input{};  // phoneme text, ended by kEndByte

    // Phoneme list; index 255 always holds the end marker so every walk stops inside the arrays.
    std::array<uint8_t, 256> phoneme{}, stress{}, length{};

    // Frame tables of the phrase being rendered, indexed by an 8-bit frame number.
    std::array<uint8_t, 256> pitches{}, freq1{}, freq2{}, freq3{}, amp1{}, amp2{}, amp3{}, sampled{};

    // Working copies of the formant tables the mouth and throat settings rewrite.
    std::array<uint8_t, 81> freq1_table{}, freq2_table{};

    // Output: 8-bit samples at 22050 Hz, position in fiftieths of a sample.
    std::vector<uint8_t> output;
    int64_t output_position = 0;  // wide: a hostile phoneme list must not overflow it
    int previous_kind = 0;
};

// Phrase arrays hold at most this many entries plus the end marker.
constexpr int kPhraseCapacity = 60;

// Reciter: rewrites the 0-terminated English text in `buffer` (1023 bytes) into phoneme text ended
// by kEndByte. Returns 1 when done, 0 when a character or rule could not be handled.
int text_to_phonemes(SamEngine& engine, uint8_t* buffer, int buffer_size);
uint8_t scale_formant(uint8_t scale, uint8_t formant);
void set_mouth_throat(SamEngine& engine);
bool parse_phonemes(SamEngine& engine);
void apply_phoneme_rules(SamEngine& engine);
void copy_stress(SamEngine& engine);
void set_phoneme_lengths(SamEngine& engine);
void adjust_lengths(SamEngine& engine);
void expand_stops(SamEngine& engine);
void insert_breaths(SamEngine& engine);
// Inserts phoneme `value` at `position` with `stress` and length 0, shifting later entries up.
void insert_phoneme(SamEngine& engine, int position, uint8_t value, uint8_t stress);

// Renders the phrase held in the three arrays (ended by kEnd) into the engine's output.
void render_phrase(SamEngine& engine, const uint8_t* phonemes, const uint8_t* stresses, const uint8_t* lengths);
// Splits the list into phrases and renders each.
void render_phrases(SamEngine& engine);

// Steps B.1 to B.10 of a pass: input, reciter, parsing and rules. False when parsing failed.
bool prepare(SamEngine& engine, const std::string& text, bool phoneme_input);

// Debug trace of the phoneme list (only when engine.debug is set).
void print_phonemes(const SamEngine& engine);

}  // namespace sam
