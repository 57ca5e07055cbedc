// Compiled-in tables of the speech synthesiser: phoneme inventory and classes, per-phoneme timing,
// blending and formant values, burst noise and the reciter's character classes and rules.
#pragma once

#include <array>
#include <cstdint>

namespace sam {

constexpr int kPhonemeCount = 81;  // 0 pause ... 80 UN
constexpr uint8_t kEndByte = 155;  // ends the input buffer
constexpr uint8_t kBreak = 254;    // phrase break in the phoneme list
constexpr uint8_t kEnd = 255;      // ends the phoneme list

// Phoneme numbers the rules name.
enum Phoneme : uint8_t {
    PAUSE = 0,
    FULL_STOP = 1,
    QUESTION = 2,
    IY = 5,
    AX = 13,
    UX = 16,
    RX = 18,
    LX = 19,
    WX = 20,
    YX = 21,
    R = 23,
    L = 24,
    M = 27,
    N = 28,
    DX = 30,
    Q = 31,
    S = 32,
    H_ = 36,
    X_ = 37,
    Z = 38,
    CH = 42,
    J = 44,
    UW = 53,
    D = 57,
    G = 60,
    GX = 63,
    T = 69,
    K = 72,
    KX = 75,
    UL = 78,
    UM = 79,
    UN = 80,
};

// First class byte.
constexpr uint8_t kVowel = 0x80, kConsonant = 0x40, kEndsInIY = 0x20, kDiphthong = 0x10, kBlocksSplit = 0x08,
                  kVoiced = 0x04, kStop = 0x02, kUnvoicedStop = 0x01;
// Second class byte.
constexpr uint8_t kPauseOrPunct = 0x80, kPunctOrGlottal = 0x40, kFricative = 0x20, kLiquid = 0x10, kNasal = 0x08,
                  kAlveolar = 0x04, kPunctuation = 0x01;

// One phoneme's numeric values, in the engine's units: lengths in frames, frequencies as phase
// increments per output step (about 26.6 Hz each), amplitudes as levels 0 to 16 before rescaling.
struct PhonemeData {
    uint8_t length_unstressed, length_stressed, blend_rank, blend_in, blend_out;
    uint8_t freq1, freq2, freq3, amp1, amp2, amp3, sampled;
};

extern const char kNameFirst[kPhonemeCount];
extern const char kNameSecond[kPhonemeCount];
extern const uint8_t kFlags1[kPhonemeCount];
extern const uint8_t kFlags2[kPhonemeCount];
extern const PhonemeData kPhonemes[kPhonemeCount];
extern const char kStressDigits[9];

extern const uint8_t kMouthVowels[25], kThroatVowels[25];        // phonemes 5 to 29
extern const uint8_t kMouthDiphthongs[6], kThroatDiphthongs[6];  // phonemes 48 to 53

extern const int8_t kStressPitch[10];
extern const uint8_t kAmplitudeRescale[17];
extern const int kOutputTiming[5][5];
extern const uint8_t kNoiseZeroLevel[5];
extern const std::array<int8_t, 256> kSine;
extern const std::array<int8_t, 256> kSquare;
extern const std::array<uint8_t, 1280> kBurstBits;

// Reciter.
extern const std::array<uint8_t, 96> kCharClass;
constexpr uint8_t kLetter = 0x80, kVowelLetter = 0x40, kConsonantLetter = 0x20, kSibilantLetter = 0x10,
                  kVoicedLetter = 0x08, kAtLetter = 0x04, kHasPunctRules = 0x02, kDigit = 0x01;
// Rules are "prefix(match)suffix=replacement"; each list ends with a null pointer.
extern const char* const* const kLetterRules[26];
extern const char* const kPunctuationRules[];

// Flag lookups that read 0 for break and end markers.
inline uint8_t flags1(uint8_t p) { return p < kPhonemeCount ? kFlags1[p] : 0; }
inline uint8_t flags2(uint8_t p) { return p < kPhonemeCount ? kFlags2[p] : 0; }

}  // namespace sam
