// Phoneme inventory, classes and per-phoneme values of the speech engine.
//
// Units: a frame is one speed period (72 synthesis steps at the default speed, about 10.6 ms); a
// frequency is a phase increment per synthesis step, and a step lasts 162/50 output samples at
// 22050 Hz, so one unit is 22050 * 50 / 162 / 256 = 26.6 Hz.
#include <cmath>
#include <initializer_list>

#include "app/entities/speech/sam_tables.h"

namespace sam {

const char kNameFirst[kPhonemeCount] = {
    ' ', '.', '?', ',', '-', 'I', 'I', 'E', 'A', 'A', 'A', 'A', 'U', 'A', 'I', 'E', 'U', 'O', 'R', 'L', 'W',
    'Y', 'W', 'R', 'L', 'W', 'Y', 'M', 'N', 'N', 'D', 'Q', 'S', 'S', 'F', 'T', '/', '/', 'Z', 'Z', 'V', 'D',
    'C', '*', 'J', '*', '*', '*', 'E', 'A', 'O', 'A', 'O', 'U', 'B', '*', '*', 'D', '*', '*', 'G', '*', '*',
    'G', '*', '*', 'P', '*', '*', 'T', '*', '*', 'K', '*', '*', 'K', '*', '*', 'U', 'U', 'U'};
const char kNameSecond[kPhonemeCount] = {
    '*', '*', '*', '*', '*', 'Y', 'H', 'H', 'E', 'A', 'H', 'O', 'H', 'X', 'X', 'R', 'X', 'H', 'X', 'X', 'X',
    'X', 'H', '*', '*', '*', '*', '*', '*', 'X', 'X', '*', '*', 'H', '*', 'H', 'H', 'X', '*', 'H', '*', 'H',
    'H', '*', '*', '*', '*', '*', 'Y', 'Y', 'Y', 'W', 'W', 'W', '*', '*', '*', '*', '*', '*', '*', '*', '*',
    'X', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', 'X', '*', '*', 'L', 'M', 'N'};

const char kStressDigits[9] = {'*', '1', '2', '3', '4', '5', '6', '7', '8'};

namespace {

// Sets `bits` on every listed phoneme and on every range [from, to].
struct ClassBuilder {
    std::array<uint8_t, kPhonemeCount> v{};
    constexpr ClassBuilder& range(int from, int to, uint8_t bits) {
        for (int i = from; i <= to; ++i) v[i] |= bits;
        return *this;
    }
    constexpr ClassBuilder& list(std::initializer_list<int> ps, uint8_t bits) {
        for (int p : ps) v[p] |= bits;
        return *this;
    }
};

constexpr std::array<uint8_t, kPhonemeCount> kFlags1Built =
    ClassBuilder{}
        .range(5, 21, kVowel)
        .range(48, 53, kVowel)
        .range(78, 80, kVowel)
        .range(22, 45, kConsonant)
        .range(54, 77, kConsonant)
        .list({79, 80}, kConsonant)
        .list({5, 6, 7, 8, 9, 10, 13, 14, 48, 49, 50}, kEndsInIY)
        .range(48, 53, kDiphthong)
        .list({27, 28, 29, 30, 31, 42, 44}, kBlocksSplit)
        .range(54, 77, kBlocksSplit)
        .range(5, 21, kVoiced)
        .range(48, 53, kVoiced)
        .range(22, 29, kVoiced)
        .list({31, 38, 39, 40, 41, 44, 45}, kVoiced)
        .range(54, 65, kVoiced)
        .range(54, 77, kStop)
        .range(66, 77, kUnvoicedStop)
        .list({79, 80}, kUnvoicedStop)
        .v;

constexpr std::array<uint8_t, kPhonemeCount> kFlags2Built =
    ClassBuilder{}
        .range(0, 4, kPauseOrPunct)
        .range(1, 4, kPunctOrGlottal)
        .list({31}, kPunctOrGlottal)
        .list({32, 33, 34, 35, 38, 39, 40, 41, 42, 43, 45}, kFricative)
        .range(23, 26, kLiquid)
        .range(27, 29, kNasal)
        .list({28, 30, 32, 35, 38, 41, 57, 69, 58, 59, 70, 71}, kAlveolar)
        .range(1, 4, kPunctuation)
        .v;

}  // namespace

#define SAM_COPY81(a)                                                                                            \
    a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16], \
        a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26], a[27], a[28], a[29], a[30], a[31], \
        a[32], a[33], a[34], a[35], a[36], a[37], a[38], a[39], a[40], a[41], a[42], a[43], a[44], a[45], a[46], \
        a[47], a[48], a[49], a[50], a[51], a[52], a[53], a[54], a[55], a[56], a[57], a[58], a[59], a[60], a[61], \
        a[62], a[63], a[64], a[65], a[66], a[67], a[68], a[69], a[70], a[71], a[72], a[73], a[74], a[75], a[76], \
        a[77], a[78], a[79], a[80]
const uint8_t kFlags1[kPhonemeCount] = {SAM_COPY81(kFlags1Built)};
const uint8_t kFlags2[kPhonemeCount] = {SAM_COPY81(kFlags2Built)};
#undef SAM_COPY81

// Where the values come from:
// - Lengths: typical English segment durations (long vowels and diphthongs 110-160 ms stressed,
//   short vowels 60-100 ms, schwa about 55 ms, stop closures 40-60 ms), in 10.6 ms frames; a
//   fricative burst plays its noise block whatever its length, so fricatives take the two frames
//   one burst consumes.
// - Blend ranks and lengths: the stronger (lower-ranked) side of a boundary sets the transition;
//   vowels are strongest, then glides and liquids, fricatives, stops, punctuation, and nasals
//   weakest (their formants follow their neighbours). Transitions of 3-5 frames (30-50 ms) follow
//   measured formant-transition durations; the release part of a stop carries the transition into
//   the next vowel.
// - Frequency 3 of vowels and sonorants: the Peterson & Barney / Hillenbrand averages of adult
//   speakers (for example IY 2920 Hz, ER 1700 Hz, AA 2370 Hz). Frequencies 1 and 2 of vowels,
//   liquids, glides and nasals come from the mouth and throat tables and are zero here.
// - Frequencies 1 and 2 of obstruents: their place-of-articulation loci (labial F2 about 1100 Hz,
//   alveolar about 1750 Hz, palatal about 1900 Hz, velar before front vowels about 2900 Hz and
//   before back vowels about 1350 Hz) with a low F1 (about 160 Hz) for the closure.
// - Amplitudes: relative formant levels of the classic vowel spectra (F1 strongest in open vowels,
//   F3 weak in back vowels), nasals and voice bars with F1 only, silent stop closures and
//   unvoiced fricatives (their sound is the noise burst); the three levels stay small enough that
//   the summed formants never overflow the 8-bit output.
const PhonemeData kPhonemes[kPhonemeCount] = {
    // len0 len1 rank in out  f1  f2   f3 a1  a2  a3 sampled
    {0, 0, 0, 0, 0, 19, 67, 91, 0, 0, 0, 0},      // 0 pause
    {18, 18, 31, 2, 2, 19, 67, 91, 0, 0, 0, 0},   // 1 .
    {18, 18, 31, 2, 2, 19, 67, 91, 0, 0, 0, 0},   // 2 ?
    {12, 12, 31, 2, 2, 19, 67, 91, 0, 0, 0, 0},   // 3 ,
    {8, 8, 31, 2, 2, 19, 67, 91, 0, 0, 0, 0},     // 4 -
    {8, 11, 2, 4, 4, 0, 0, 110, 13, 10, 8, 0},    // 5 IY
    {6, 9, 2, 4, 4, 0, 0, 96, 14, 11, 7, 0},      // 6 IH
    {7, 10, 2, 4, 4, 0, 0, 93, 14, 12, 6, 0},     // 7 EH
    {9, 13, 2, 4, 4, 0, 0, 91, 15, 12, 5, 0},     // 8 AE
    {11, 15, 2, 4, 4, 0, 0, 89, 15, 13, 1, 0},    // 9 AA
    {7, 10, 2, 4, 4, 0, 0, 90, 15, 12, 1, 0},     // 10 AH
    {10, 14, 2, 4, 4, 0, 0, 91, 15, 12, 0, 0},    // 11 AO
    {6, 9, 2, 4, 4, 0, 0, 85, 14, 11, 0, 0},      // 12 UH
    {5, 6, 2, 4, 4, 0, 0, 91, 14, 11, 2, 0},      // 13 AX
    {5, 6, 2, 4, 4, 0, 0, 95, 14, 11, 6, 0},      // 14 IX
    {8, 12, 2, 4, 4, 0, 0, 64, 14, 12, 4, 0},     // 15 ER
    {8, 11, 2, 4, 4, 0, 0, 85, 14, 11, 1, 0},     // 16 UX
    {9, 13, 2, 4, 4, 0, 0, 91, 15, 12, 0, 0},     // 17 OH
    {6, 9, 2, 4, 4, 0, 0, 64, 14, 12, 3, 0},      // 18 RX
    {6, 9, 2, 4, 4, 0, 0, 98, 14, 11, 1, 0},      // 19 LX
    {4, 5, 2, 4, 4, 0, 0, 84, 13, 10, 0, 0},      // 20 WX
    {4, 5, 2, 4, 4, 0, 0, 110, 13, 10, 6, 0},     // 21 YX
    {7, 8, 10, 4, 3, 0, 0, 84, 12, 8, 0, 0},      // 22 WH
    {7, 8, 10, 3, 2, 0, 0, 62, 14, 11, 3, 0},     // 23 R
    {7, 8, 9, 3, 2, 0, 0, 98, 14, 10, 2, 0},      // 24 L
    {7, 8, 8, 4, 4, 0, 0, 84, 13, 8, 0, 0},       // 25 W
    {6, 7, 8, 4, 4, 0, 0, 110, 13, 10, 6, 0},     // 26 Y
    {7, 8, 160, 2, 2, 0, 0, 85, 12, 3, 0, 0},     // 27 M
    {7, 8, 160, 2, 2, 0, 0, 95, 12, 3, 0, 0},     // 28 N
    {7, 8, 160, 2, 2, 0, 0, 95, 12, 3, 0, 0},     // 29 NX
    {2, 2, 26, 2, 2, 6, 66, 95, 11, 6, 1, 0},     // 30 DX
    {5, 5, 31, 1, 1, 19, 67, 91, 0, 0, 0, 0},     // 31 Q
    {2, 2, 18, 3, 1, 6, 73, 100, 0, 0, 0, 0xF1},  // 32 S
    {2, 2, 18, 3, 1, 6, 70, 95, 0, 0, 0, 0xE2},   // 33 SH
    {2, 2, 18, 3, 1, 6, 42, 85, 0, 0, 0, 0xD3},   // 34 F
    {2, 2, 18, 3, 1, 6, 60, 95, 0, 0, 0, 0xBB},   // 35 TH
    {2, 2, 30, 1, 1, 19, 60, 91, 0, 0, 0, 0x7C},  // 36 /H
    {2, 2, 30, 1, 1, 10, 45, 85, 0, 0, 0, 0x95},  // 37 /X
    {6, 7, 20, 3, 2, 6, 73, 100, 9, 5, 2, 0x01},  // 38 Z
    {6, 7, 20, 3, 2, 7, 70, 95, 9, 6, 2, 0x02},   // 39 ZH
    {5, 6, 20, 3, 2, 6, 42, 85, 9, 5, 0, 0x03},   // 40 V
    {4, 5, 20, 3, 2, 6, 60, 95, 9, 6, 1, 0x03},   // 41 DH
    {4, 5, 23, 2, 1, 6, 70, 95, 0, 0, 0, 0},      // 42 CH
    {2, 2, 23, 1, 2, 6, 70, 95, 0, 0, 0, 0x72},   // 43 CH release
    {3, 4, 26, 2, 1, 6, 70, 95, 7, 2, 0, 0},      // 44 J
    {3, 3, 26, 1, 2, 6, 70, 95, 9, 6, 2, 0x02},   // 45 J release
    {1, 1, 23, 1, 1, 19, 67, 91, 0, 0, 0, 0},     // 46 unused
    {1, 1, 23, 1, 1, 19, 67, 91, 0, 0, 0, 0},     // 47 unused
    {11, 14, 2, 5, 5, 0, 0, 95, 14, 11, 6, 0},    // 48 EY
    {12, 15, 2, 5, 5, 0, 0, 90, 15, 13, 1, 0},    // 49 AY
    {12, 15, 2, 5, 5, 0, 0, 91, 15, 12, 1, 0},    // 50 OY
    {12, 15, 2, 5, 5, 0, 0, 89, 15, 13, 1, 0},    // 51 AW
    {11, 14, 2, 4, 4, 0, 0, 90, 15, 12, 0, 0},    // 52 OW
    {9, 12, 2, 4, 4, 0, 0, 84, 13, 10, 0, 0},     // 53 UW
    {4, 5, 26, 2, 1, 6, 42, 85, 6, 1, 0, 0},      // 54 B closure (voice bar)
    {1, 1, 26, 1, 1, 6, 42, 85, 10, 6, 1, 0},     // 55 B release
    {1, 1, 26, 3, 1, 6, 42, 85, 12, 8, 1, 0},     // 56 B onset
    {4, 5, 26, 2, 1, 6, 66, 95, 6, 1, 0, 0},      // 57 D
    {1, 1, 26, 1, 1, 6, 66, 95, 10, 6, 2, 0},     // 58
    {1, 1, 26, 3, 1, 6, 66, 95, 12, 8, 2, 0},     // 59
    {4, 5, 26, 2, 1, 6, 100, 100, 6, 1, 0, 0},    // 60 G
    {1, 1, 26, 1, 1, 6, 100, 100, 10, 7, 3, 0},   // 61
    {1, 1, 26, 3, 1, 6, 100, 100, 12, 8, 3, 0},   // 62
    {4, 5, 26, 2, 1, 6, 50, 85, 6, 1, 0, 0},      // 63 GX
    {1, 1, 26, 1, 1, 6, 50, 85, 10, 7, 1, 0},     // 64
    {1, 1, 26, 3, 1, 6, 50, 85, 12, 8, 1, 0},     // 65
    {4, 6, 23, 2, 1, 6, 42, 85, 0, 0, 0, 0},      // 66 P closure
    {2, 2, 23, 1, 1, 6, 42, 85, 0, 0, 0, 0x1B},   // 67 P burst
    {2, 2, 23, 3, 1, 6, 42, 85, 4, 2, 0, 0},      // 68 P release
    {4, 6, 23, 2, 1, 6, 66, 121, 0, 0, 0, 0},     // 69 T
    {2, 2, 23, 1, 1, 6, 66, 121, 0, 0, 0, 0x19},  // 70
    {2, 2, 23, 3, 1, 6, 66, 95, 4, 2, 1, 0},      // 71
    {5, 6, 23, 2, 1, 6, 109, 101, 0, 0, 0, 0},    // 72 K
    {1, 1, 23, 1, 1, 6, 109, 101, 8, 8, 6, 0},    // 73
    {2, 2, 23, 3, 1, 6, 109, 101, 4, 3, 2, 0},    // 74
    {5, 6, 23, 2, 1, 6, 50, 85, 0, 0, 0, 0},      // 75 KX
    {1, 1, 23, 1, 1, 6, 50, 85, 8, 8, 3, 0},      // 76
    {2, 2, 23, 3, 1, 6, 50, 85, 4, 3, 1, 0},      // 77
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // 78 UL (rewritten to AX L)
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // 79 UM
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         // 80 UN
};

const uint8_t kMouthVowels[25] = {10, 14, 19, 24, 27, 23, 21, 16, 20, 14, 18, 14, 18,
                                  18, 16, 13, 15, 11, 18, 14, 11, 9,  6,  6,  6};
const uint8_t kThroatVowels[25] = {84, 73, 67, 63, 40, 44, 31, 37, 45, 73, 49, 36, 30,
                                   51, 37, 29, 69, 24, 50, 30, 24, 83, 46, 54, 86};
const uint8_t kMouthDiphthongs[6] = {19, 27, 21, 27, 18, 13};
const uint8_t kThroatDiphthongs[6] = {72, 39, 31, 43, 30, 34};

const int8_t kStressPitch[10] = {0, -32, -26, -20, -13, -7, 0, 6, 12, 6};
const uint8_t kAmplitudeRescale[17] = {0, 1, 2, 2, 2, 3, 3, 4, 4, 5, 6, 8, 9, 11, 13, 15, 0};
const int kOutputTiming[5][5] = {
    {162, 167, 167, 127, 128}, {226, 60, 60, 0, 0}, {225, 60, 59, 0, 0}, {200, 0, 0, 54, 55}, {199, 0, 0, 54, 54}};
const uint8_t kNoiseZeroLevel[5] = {0x18 * 16 % 256, 0x1A * 16 % 256, 0x17 * 16 % 256, 0x17 * 16 % 256,
                                    0x17 * 16 % 256};

namespace {
std::array<int8_t, 256> make_sine() {
    std::array<int8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<int8_t>(std::lround(127.0 * std::sin(2.0 * M_PI * i / 256.0)));
    return t;
}
std::array<int8_t, 256> make_square() {
    std::array<int8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = i < 128 ? -112 : 112;
    return t;
}
}  // namespace

const std::array<int8_t, 256> kSine = make_sine();
const std::array<int8_t, 256> kSquare = make_square();

}  // namespace sam
