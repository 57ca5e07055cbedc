// Noise bursts of the fricatives and stop releases: five blocks of 256 bytes, 8 one-bit samples
// per byte, most significant bit first, played at about 18 kHz.
//
// Where the values come from: each block is a random bit stream whose run lengths set where its
// noise energy lies, after the spectra of English fricatives (a run of r bits puts energy near
// 18.4 kHz / 2r): block 0 (S, Z, T release) has runs of 1 or 2 bits, for hiss above 4 kHz; block 1
// (SH, ZH, CH, J) runs of 2 or 3, for the 3-4.5 kHz peak of the palatals; block 2 (F, TH, V, DH,
// P release) runs of 1 to 4, for flat weak noise; block 3 (/H) runs of 3 to 6 and block 4 (/X) runs
// of 4 to 8, for the low aspiration and velar friction. The first six bytes are fixed.
#include "app/entities/speech/sam_tables.h"

namespace sam {

namespace {

std::array<uint8_t, 1280> make_bursts() {
    constexpr int kShortestRun[5] = {1, 2, 1, 3, 4};
    constexpr int kLongestRun[5] = {2, 3, 4, 6, 8};
    std::array<uint8_t, 1280> table{};
    uint32_t state = 0x2545F491u;  // fixed seed: the table is the same in every build
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int block = 0; block < 5; ++block) {
        int bit = 0, run = 0;
        for (int i = 0; i < 256 * 8; ++i) {
            if (run == 0) {
                bit ^= 1;
                const int span = kLongestRun[block] - kShortestRun[block] + 1;
                run = kShortestRun[block] + static_cast<int>(next() % static_cast<uint32_t>(span));
            }
            --run;
            uint8_t& byte = table[block * 256 + i / 8];
            byte = static_cast<uint8_t>((byte << 1) | bit);
        }
    }
    const uint8_t head[6] = {0x38, 0x84, 0x6B, 0x19, 0xC6, 0x63};
    for (int i = 0; i < 6; ++i) table[i] = head[i];
    return table;
}

}  // namespace

const std::array<uint8_t, 1280> kBurstBits = make_bursts();

}  // namespace sam
