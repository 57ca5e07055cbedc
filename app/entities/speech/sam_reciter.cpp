// The reciter: English text to phoneme text by context-sensitive letter-to-sound rules.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/entities/speech/sam_engine.h"
#include "app/entities/speech/sam_tables.h"

namespace sam {

namespace {

// Turns a line of English into phoneme text inside the caller's own buffer. text_to_phonemes first
// copies the input, folded to upper case, into Reciter::text, so that the output can then
// overwrite the input. It walks this copy from left to right, picks a rule list by character and
// takes the first rule whose bracketed letters, prefix and suffix all fit. match_prefix reads
// leftwards from the match and match_suffix rightwards. Both work on the copy and not on the
// output, so letters already converted still count as context.
constexpr int kBufferSize = 256;
constexpr int kOutputCut = 120;    // output is cut at the first word boundary after this many characters
constexpr int kOutputLimit = 254;  // what the phoneme input buffer can take

struct Reciter {
    // text[0] is a blank, so the first letter has a non-letter on its left. The input starts at
    // text[1] and the last cell holds a guard character.
    uint8_t text[kBufferSize];
    uint8_t* out;
    int out_size;

    // Character at `i`; outside the buffer reads as a blank.
    uint8_t at(int i) const { return i >= 0 && i < kBufferSize ? text[i] : ' '; }
    static uint8_t cls(uint8_t c) { return c < kCharClass.size() ? kCharClass[c] : 0; }
    // Outside the buffer `at` gives a blank, whose class is 0, so every class test fails there.
    bool has(int i, uint8_t bits) const { return cls(at(i)) & bits; }
};

// Result of matching one side of a rule: matched, failed, or a symbol the rules do not know.
enum class Match { yes, no, bad };

// Matches `prefix` backwards from position `i`.
Match match_prefix(const Reciter& r, const char* begin, const char* end, int i) {
    // The symbol nearest the bracket describes the letter nearest the match, so the prefix is read
    // from its right end. With "#:^(L)%" in LITTLE, ^ takes the second T, : the first T and # the
    // I.
    for (const char* s = end; s != begin;) {
        const uint8_t sym = static_cast<uint8_t>(*--s);
        if (Reciter::cls(sym) & kLetter) {
            if (r.at(i--) != sym) return Match::no;
            continue;
        }
        switch (sym) {
            case ' ':
                // A digit or punctuation mark fits as well as a space, and one position is used
                // up.
                if (r.has(i--, kLetter)) return Match::no;
                break;
            case '#':
                if (!r.has(i--, kVowelLetter)) return Match::no;
                break;
            case '.':
                if (!r.has(i--, kVoicedLetter)) return Match::no;
                break;
            case '&':
                if (r.has(i, kSibilantLetter)) {
                    --i;
                } else if (r.at(i) == 'H' && (r.at(i - 1) == 'C' || r.at(i - 1) == 'S')) {
                    // CH or SH seen leftwards: the H comes first, then the C or S before it.
                    i -= 2;
                } else {
                    return Match::no;
                }
                break;
            case '@':
                if (!r.has(i--, kAtLetter)) return Match::no;
                break;
            case '^':
                if (!r.has(i--, kConsonantLetter)) return Match::no;
                break;
            case '+':
                if (r.at(i) != 'E' && r.at(i) != 'I' && r.at(i) != 'Y') return Match::no;
                --i;
                break;
            // The run may be empty and takes every consonant in reach, with no backing off for the
            // symbols that follow.
            case ':':
                while (i >= 0 && r.has(i, kConsonantLetter)) --i;
                break;
            default:
                // Unlike `no`, which moves on to the next rule, `bad` makes the whole conversion
                // return 0. A % ends up here, as only suffixes handle it.
                return Match::bad;
        }
    }
    return Match::yes;
}

// Matches `suffix` forwards from position `i`.
Match match_suffix(const Reciter& r, const char* s, const char* end, int i) {
    for (; s != end; ++s) {
        const uint8_t sym = static_cast<uint8_t>(*s);
        if (Reciter::cls(sym) & kLetter) {
            if (r.at(i++) != sym) return Match::no;
            continue;
        }
        switch (sym) {
            case ' ':
                if (r.has(i++, kLetter)) return Match::no;
                break;
            case '#':
                if (!r.has(i++, kVowelLetter)) return Match::no;
                break;
            case '.':
                if (!r.has(i++, kVoicedLetter)) return Match::no;
                break;
            case '&':
                if (r.has(i, kSibilantLetter)) {
                    ++i;
                } else if (r.at(i) == 'H' && (r.at(i + 1) == 'C' || r.at(i + 1) == 'S')) {
                    i += 2;
                } else {
                    return Match::no;
                }
                break;
            case '@':
                if (!r.has(i++, kAtLetter)) return Match::no;
                break;
            case '^':
                if (!r.has(i++, kConsonantLetter)) return Match::no;
                break;
            case '+':
                if (r.at(i) != 'E' && r.at(i) != 'I' && r.at(i) != 'Y') return Match::no;
                ++i;
                break;
            case ':':
                while (i < kBufferSize && r.has(i, kConsonantLetter)) ++i;
                break;
            case '%': {
                // E at a word end; ER, ES, ED; ELY; EFUL; ING.
                auto is = [&](const char* w) {
                    for (int k = 0; w[k]; ++k)
                        if (r.at(i + k) != static_cast<uint8_t>(w[k])) return false;
                    return true;
                };
                if (is("ING")) {
                    i += 3;
                } else if (r.at(i) != 'E') {
                    return Match::no;
                } else if (!r.has(i + 1, kLetter)) {
                    i += 1;
                } else if (is("ER") || is("ES") || is("ED")) {
                    // No word end is required after these two letters, so ERS fits through its ER.
                    i += 2;
                } else if (is("ELY")) {
                    i += 3;
                } else if (is("EFUL")) {
                    i += 4;
                } else {
                    return Match::no;
                }
                break;
            }
            default:
                return Match::bad;
        }
    }
    return Match::yes;
}

}  // namespace

// Folds the text into the reciter buffer and converts it rule by rule into phoneme text.
int text_to_phonemes(SamEngine& e, uint8_t* buffer, int buffer_size) {
    Reciter r;
    r.out = buffer;
    r.out_size = buffer_size;
    r.text[0] = ' ';
    for (int i = 1; i < kBufferSize; ++i) {
        uint8_t c = (i - 1 < buffer_size ? buffer[i - 1] : 0) & 0x7F;
        // Folds lower case: 'p' is 112 and 112 & 0x5F is 80, 'P'; 'a' is 97 and 97 & 0x4F is 65,
        // 'A'. A '{' becomes '[' and so ends the text.
        if (c >= 112)
            c &= 0x5F;
        else if (c >= 96)
            c &= 0x4F;
        r.text[i] = c;
    }
    r.text[kBufferSize - 1] = 27;

    // Replacement bytes stay below index `limit`, so `finish` still has room for kEndByte at
    // `limit`, the last byte at most.
    const int limit = std::min(kOutputLimit, buffer_size - 1);
    int in = -1, out = -1;
    auto finish = [&](int result) {
        buffer[++out] = kEndByte;
        return result;
    };
    for (;;) {
        // The last buffer position is the end guard: text longer than the buffer is cut, never wrapped.
        if (++in >= kBufferSize - 1) return finish(1);
        const uint8_t c = r.text[in];
        if (c == '[') return finish(1);
        // A point before a digit, as in 3.5, is left to the punctuation rules, which speak it as
        // POYNT.
        if (c == '.' && !r.has(in + 1, kDigit)) {
            if (out + 1 >= limit) return finish(1);
            buffer[++out] = '.';
            continue;
        }
        const uint8_t cl = Reciter::cls(c);
        if (cl == 0) {
            r.text[in] = ' ';
            // out + 1 is the number of bytes written so far. Testing the cut only at a blank keeps
            // the last word whole.
            if (out + 1 > kOutputCut || out + 1 >= limit) return finish(1);
            buffer[++out] = ' ';
            continue;
        }
        const char* const* rules;
        // The apostrophe is both a letter and a character with punctuation rules, so this test
        // must come before the letter test.
        if (cl & kHasPunctRules)
            rules = kPunctuationRules;
        else if ((cl & kLetter) && c >= 'A' && c <= 'Z')
            rules = kLetterRules[c - 'A'];
        else
            return 0;

        bool matched = false;
        for (; *rules && !matched; ++rules) {
            const char* rule = *rules;
            const char* open = std::strchr(rule, '(');
            const char* close = open ? std::strchr(open + 1, ')') : nullptr;
            const char* equals = close ? std::strchr(close + 1, '=') : nullptr;
            // An empty match is refused because `in` would then step back by one and forward by
            // one, and the loop would stay on the same character for ever.
            if (!equals || close == open + 1) return 0;
            const int length = static_cast<int>(close - open - 1);
            bool same = true;
            for (int k = 0; k < length && same; ++k) same = r.at(in + k) == static_cast<uint8_t>(open[1 + k]);
            if (!same) continue;
            const Match pre = match_prefix(r, rule, open, in - 1);
            if (pre == Match::bad) return 0;
            if (pre == Match::no) continue;
            const Match post = match_suffix(r, close + 1, equals, in + length);
            if (post == Match::bad) return 0;
            if (post == Match::no) continue;
            if (e.debug) std::printf("Applying rule: %s\n", rule);
            for (const char* s = equals + 1; *s; ++s) {
                if (*s == '=') continue;
                if (out + 1 >= limit) return finish(1);  // a word longer than the buffer is cut here
                buffer[++out] = static_cast<uint8_t>(*s & 0x7F);
            }
            in += length - 1;
            matched = true;
        }
        if (!matched) return 0;
    }
}

}  // namespace sam
