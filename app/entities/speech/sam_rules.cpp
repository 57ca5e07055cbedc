// Phonetic rewrite, stress, length and breath rules over the phoneme list.
#include <cstdio>

#include "app/entities/speech/sam_engine.h"
#include "app/entities/speech/sam_tables.h"

namespace sam {

namespace {

// Phoneme at `i`, reading the list's edges as a pause (before) and the end marker (after).
uint8_t at(const SamEngine& e, int i) { return i < 0 ? uint8_t{PAUSE} : i > 255 ? kEnd : e.phoneme[i]; }

bool is_vowel(uint8_t p) { return flags1(p) & kVowel; }

// Traces an applied rule.
void rule(const SamEngine& e, const char* text) {
    if (e.debug) std::printf("RULE: %s\n", text);
}

// Traces one entry's length before ("PRE") or after ("POST") a length rule.
void trace_length(const SamEngine& e, int i, const char* when) {
    if (!e.debug) return;
    const uint8_t p = e.phoneme[i];
    std::printf("%s\n", when);
    std::printf("phoneme %d (%c%c) length %d\n", i, p < kPhonemeCount ? kNameFirst[p] : '?',
                p < kPhonemeCount ? kNameSecond[p] : '?', e.length[i]);
}

// Changes the length of entry `i` under the named rule.
void set_length(SamEngine& e, int i, int length, const char* why) {
    rule(e, why);
    trace_length(e, i, "PRE");
    e.length[i] = static_cast<uint8_t>(length);
    trace_length(e, i, "POST");
}

// T or D after a vowel becomes a flap before an unstressed vowel, or before a pause and a vowel.
void flap_rule(SamEngine& e, int p) {
    const uint8_t P = e.phoneme[p];
    if ((P != T && P != D) || !is_vowel(at(e, p - 1))) return;
    const uint8_t next = at(e, p + 1);
    const bool pause_then_vowel = next == PAUSE && at(e, p + 2) != kEnd && is_vowel(at(e, p + 2));
    const bool unstressed_vowel = next != kEnd && is_vowel(next) && e.stress[p + 1] == 0;
    if (pause_then_vowel || unstressed_vowel) {
        rule(e, "Soften T or D between vowels to DX");
        e.phoneme[p] = DX;
    }
}

// UW after an alveolar is fronted to UX.
void uw_after_alveolar(SamEngine& e, int p) {
    if (e.phoneme[p] == UW && (flags2(at(e, p - 1)) & kAlveolar)) {
        rule(e, "UW after an alveolar becomes UX");
        e.phoneme[p] = UX;
    }
}

}  // namespace

void insert_phoneme(SamEngine& e, int position, uint8_t value, uint8_t stress) {
    if (position < 0 || position > 254) return;
    // Entries position..253 move up one; the entry at 254 is lost and 255 stays the end marker.
    for (int i = 253; i >= position; --i) {
        e.phoneme[i + 1] = e.phoneme[i];
        e.stress[i + 1] = e.stress[i];
        e.length[i + 1] = e.length[i];
    }
    e.phoneme[position] = value;
    e.stress[position] = stress;
    e.length[position] = 0;
    e.phoneme[255] = kEnd;
}

// Rewrites the list for context: glides, glottal stops, R, L, G and K variants, flaps, affricates.
void apply_phoneme_rules(SamEngine& e) {
    if (e.debug) {
        std::printf("Parser2\n");
        for (int i = 0; i < 255 && e.phoneme[i] != kEnd; ++i) {
            const uint8_t p = e.phoneme[i];
            std::printf("%d: %c%c\n", i, p < kPhonemeCount ? kNameFirst[p] : '?',
                        p < kPhonemeCount ? kNameSecond[p] : '?');
        }
    }
    for (int p = 0; p < 255 && e.phoneme[p] != kEnd; ++p) {
        uint8_t P = e.phoneme[p];
        if (P == PAUSE || P == kBreak) continue;
        const uint8_t f = flags1(P);
        const uint8_t prev = at(e, p - 1), next = at(e, p + 1);
        if (f & kDiphthong) {
            rule(e, "insert a glide after a diphthong");
            insert_phoneme(e, p + 1, (f & kEndsInIY) ? YX : WX, e.stress[p]);
            uw_after_alveolar(e, p);
        } else if (P == UL || P == UM || P == UN) {
            rule(e, "UL, UM or UN becomes AX and L, M or N");
            e.phoneme[p] = AX;
            insert_phoneme(e, p + 1, P == UL ? L : P == UM ? M : N, e.stress[p]);
        } else if ((f & kVowel) && e.stress[p] != 0 && next == PAUSE && at(e, p + 2) != kEnd &&
                   is_vowel(at(e, p + 2)) && e.stress[p + 2] != 0) {
            rule(e, "insert a glottal stop between two stressed vowels");
            insert_phoneme(e, p + 2, Q, 0);
        } else if (P == R) {
            if (prev == T) {
                rule(e, "T R becomes CH R");
                e.phoneme[p - 1] = CH;
            } else if (prev == D) {
                rule(e, "D R becomes J R");
                e.phoneme[p - 1] = J;
            } else if (is_vowel(prev)) {
                rule(e, "R after a vowel becomes RX");
                e.phoneme[p] = RX;
            }
        } else if (P == L && is_vowel(prev)) {
            rule(e, "L after a vowel becomes LX");
            e.phoneme[p] = LX;
        } else if (P == S && prev == G) {
            rule(e, "G S becomes G Z");
            e.phoneme[p] = Z;
        } else if (P == G && next != kEnd && !(flags1(next) & kEndsInIY)) {
            rule(e, "G before a non-front vowel becomes GX");
            e.phoneme[p] = GX;
        } else {
            if (P == K && (next == kEnd || !(flags1(next) & kEndsInIY))) {
                rule(e, "K before a non-front vowel becomes KX");
                e.phoneme[p] = P = KX;
            }
            if (flags1(P) & kUnvoicedStop) {
                if (prev == S) {
                    rule(e, "unvoiced stop after S becomes voiced");
                    e.phoneme[p] = static_cast<uint8_t>(P - 12);
                } else {
                    flap_rule(e, p);
                }
            } else if (P == UW) {
                uw_after_alveolar(e, p);
            } else if (P == CH) {
                insert_phoneme(e, p + 1, CH + 1, e.stress[p]);
            } else if (P == J) {
                insert_phoneme(e, p + 1, J + 1, e.stress[p]);
            } else {
                flap_rule(e, p);
            }
        }
    }
}

// A consonant before a stressed vowel takes the vowel's stress, one step weaker.
void copy_stress(SamEngine& e) {
    for (int i = 0; i < 254 && e.phoneme[i] != kEnd; ++i) {
        const uint8_t next = e.phoneme[i + 1];
        if ((flags1(e.phoneme[i]) & kConsonant) && next != kEnd && is_vowel(next)) {
            const int8_t s = static_cast<int8_t>(e.stress[i + 1]);
            if (s > 0) e.stress[i] = static_cast<uint8_t>(s + 1);
        }
    }
}

// Every entry takes its phoneme's stressed or unstressed length.
void set_phoneme_lengths(SamEngine& e) {
    for (int i = 0; i < 255 && e.phoneme[i] != kEnd; ++i) {
        const uint8_t p = e.phoneme[i];
        if (p >= kPhonemeCount) continue;
        e.length[i] =
            static_cast<int8_t>(e.stress[i]) > 0 ? kPhonemes[p].length_stressed : kPhonemes[p].length_unstressed;
    }
}

// Lengthens before punctuation and voiced consonants, shortens before unvoiced stops and clusters.
void adjust_lengths(SamEngine& e) {
    // Lengthen the stretch from the last vowel up to each punctuation mark.
    for (int c = 0; c < 255 && e.phoneme[c] != kEnd; ++c) {
        if (!(flags2(e.phoneme[c]) & kPunctuation)) continue;
        int x = c;
        bool reached_start = false;
        do {
            --x;
            if (x <= 0) reached_start = true;
        } while (!reached_start && !is_vowel(e.phoneme[x]) && e.phoneme[x] != kEnd);
        if (reached_start) break;
        for (int y = x; y < c; ++y) {
            const uint8_t p = e.phoneme[y];
            if (!(flags2(p) & kFricative) || (flags1(p) & kVoiced))
                set_length(e, y, e.length[y] + e.length[y] / 2 + 1, "lengthen the syllable before punctuation by 1.5");
        }
    }
    for (int i = 0; i < 255 && e.phoneme[i] != kEnd; ++i) {
        const uint8_t P = e.phoneme[i], next = at(e, i + 1);
        if (is_vowel(P)) {
            if (next != kEnd && (flags1(next) & kConsonant)) {
                if (flags1(next) & kVoiced) {
                    set_length(e, i, e.length[i] + e.length[i] / 4 + 1, "lengthen a vowel before a voiced consonant");
                } else if (flags1(next) & kUnvoicedStop) {
                    set_length(e, i, e.length[i] - e.length[i] / 8, "shorten a vowel before an unvoiced stop by 1/8");
                }
            } else if ((next == RX || next == LX) && (flags1(at(e, i + 2)) & kConsonant)) {
                set_length(e, i, e.length[i] - 1, "shorten a vowel before RX or LX and a consonant");
            }
        } else if ((flags2(P) & kNasal) && next != kEnd && (flags1(next) & kStop)) {
            set_length(e, i, 5, "nasal before a stop: lengths 5 and 6");
            set_length(e, i + 1, 6, "nasal before a stop: lengths 5 and 6");
        } else if (flags1(P) & kStop) {
            int j = i + 1;
            while (j < 255 && e.phoneme[j] == PAUSE) ++j;
            if (j < 255 && e.phoneme[j] != kEnd && (flags1(e.phoneme[j]) & kStop)) {
                set_length(e, j, e.length[j] / 2 + 1, "halve two stops in a row");
                set_length(e, i, e.length[i] / 2 + 1, "halve two stops in a row");
            }
        } else if ((flags2(P) & kLiquid) && (flags1(at(e, i - 1)) & kStop)) {
            set_length(e, i, e.length[i] - 2, "shorten a liquid after a stop by 2");
        }
    }
}

// Follows every stop with its release parts, unless an unvoiced stop is not released.
void expand_stops(SamEngine& e) {
    for (int i = 0; i < 255 && e.phoneme[i] != kEnd; ++i) {
        const uint8_t P = e.phoneme[i];
        if (P >= kPhonemeCount || !(flags1(P) & kStop)) continue;
        if (flags1(P) & kUnvoicedStop) {
            int j = i + 1;
            while (j < 255 && e.phoneme[j] == PAUSE) ++j;
            const uint8_t n = e.phoneme[j];
            if (n != kEnd && ((flags1(n) & kBlocksSplit) || n == H_ || n == X_)) continue;
        }
        for (int k = 1; k <= 2 && i + k < 255; ++k) {
            insert_phoneme(e, i + k, static_cast<uint8_t>(P + k), e.stress[i]);
            e.length[i + k] = kPhonemes[P + k].length_unstressed;
        }
        i += 2;
    }
}

// Breaks the list into phrases after punctuation and, on long runs, at a pause turned glottal stop.
void insert_breaths(SamEngine& e) {
    int sum = 0;  // wider than a byte, so a long entry cannot wrap it past the breath point
    int pause = -1;
    for (int i = 0; i < 255 && e.phoneme[i] != kEnd;) {
        sum += e.length[i];
        const uint8_t P = e.phoneme[i];
        if (sum < 232) {
            if (P == kBreak) {
                ++i;
            } else if (flags2(P) & kPunctuation) {
                insert_phoneme(e, i + 1, kBreak, 0);
                sum = 0;
                i += 2;
            } else {
                if (P == PAUSE) pause = i;
                ++i;
            }
        } else if (pause >= 0) {
            e.phoneme[pause] = Q;
            e.length[pause] = 4;
            e.stress[pause] = 0;
            insert_phoneme(e, pause + 1, kBreak, 0);
            sum = 0;
            i = pause + 2;
            pause = -1;
        } else {
            break;
        }
    }
}

}  // namespace sam
