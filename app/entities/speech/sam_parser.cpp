// Engine set-up and the phoneme parser: voice formants, phoneme text to the phoneme list.
#include <cstdio>
#include <cstring>

#include "app/entities/speech/sam_engine.h"
#include "app/entities/speech/sam_tables.h"

namespace sam {

// A fresh state: formant working copies from the tables, an empty list, a 1024-byte output.
SamEngine::SamEngine() {
    for (int i = 0; i < kPhonemeCount; ++i) {
        freq1_table[i] = kPhonemes[i].freq1;
        freq2_table[i] = kPhonemes[i].freq2;
    }
    phoneme.fill(kEnd);
    output.assign(1024, 128);
}

// 8-bit formant scaling: the high byte of (scale * formant) << 1.
uint8_t scale_formant(uint8_t scale, uint8_t formant) { return static_cast<uint8_t>(((scale * formant) >> 8) << 1); }

// Recomputes formants 1 and 2 of the vowels, liquids, glides and nasals from mouth and throat.
void set_mouth_throat(SamEngine& e) {
    for (int i = 0; i < 25; ++i) {
        e.freq1_table[5 + i] = scale_formant(e.mouth, kMouthVowels[i]);
        e.freq2_table[5 + i] = scale_formant(e.throat, kThroatVowels[i]);
    }
    for (int i = 0; i < 6; ++i) {
        e.freq1_table[48 + i] = scale_formant(e.mouth, kMouthDiphthongs[i]);
        e.freq2_table[48 + i] = scale_formant(e.throat, kThroatDiphthongs[i]);
    }
}

// Reads the input buffer into the phoneme list; false on an unknown character.
bool parse_phonemes(SamEngine& e) {
    e.stress.fill(0);
    e.length.fill(0);
    int i = 0;
    for (int j = 0; j < 255 && e.input[j] != kEndByte;) {
        const char c = static_cast<char>(e.input[j]);
        const char next = j + 1 < 256 ? static_cast<char>(e.input[j + 1]) : 0;
        int found = -1, width = 0;
        for (int p = 0; p < kPhonemeCount && found < 0; ++p)
            if (kNameSecond[p] != '*' && kNameFirst[p] == c && kNameSecond[p] == next) found = p, width = 2;
        for (int p = 0; p < kPhonemeCount && found < 0; ++p)
            if (kNameSecond[p] == '*' && kNameFirst[p] == c) found = p, width = 1;
        if (found >= 0) {
            if (i < 254) e.phoneme[i++] = static_cast<uint8_t>(found);  // the list keeps room for its end
            j += width;
            continue;
        }
        if (c >= '1' && c <= '8') {
            if (i > 0) e.stress[i - 1] = static_cast<uint8_t>(c - '0');
            ++j;
            continue;
        }
        return false;
    }
    e.phoneme[i] = kEnd;
    e.phoneme[255] = kEnd;
    return true;
}

// Prints the phoneme list with lengths and stresses.
void print_phonemes(const SamEngine& e) {
    std::printf("Internal Phoneme presentation:\n\n idx    phoneme  length  stress\n");
    for (int i = 0; i < 255 && e.phoneme[i] != kEnd; ++i) {
        const uint8_t p = e.phoneme[i];
        const char a = p < kPhonemeCount ? kNameFirst[p] : '?', b = p < kPhonemeCount ? kNameSecond[p] : '?';
        std::printf(" %3i      %3i      %c%c      %3i       %i\n", i, p, a, b, e.length[i], e.stress[i]);
    }
    std::printf("\n");
}

// Input, reciter, parsing and every rule up to breath insertion.
bool prepare(SamEngine& e, const std::string& text, bool phoneme_input) {
    const size_t text_length = std::strlen(text.c_str());  // text ends at its first NUL, as C text does
    std::string source;
    if (phoneme_input) {
        source.assign(text.c_str(), std::min<size_t>(text_length, 1023));
    } else {
        uint8_t buffer[1023] = {};
        const size_t n = std::min<size_t>(text_length, 1022);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '[';
        text_to_phonemes(e, buffer, sizeof buffer);
        size_t end = 0;
        while (end < sizeof buffer && buffer[end] != 0) ++end;
        source.assign(reinterpret_cast<const char*>(buffer), end);
    }
    const size_t n = std::min<size_t>(source.size(), 254);
    std::memcpy(e.input.data(), source.data(), n);
    e.input[n] = kEndByte;

    set_mouth_throat(e);
    if (!parse_phonemes(e)) return false;
    if (e.debug) print_phonemes(e);
    apply_phoneme_rules(e);
    copy_stress(e);
    set_phoneme_lengths(e);
    adjust_lengths(e);
    expand_stops(e);
    insert_breaths(e);
    if (e.debug) print_phonemes(e);
    return true;
}

}  // namespace sam
