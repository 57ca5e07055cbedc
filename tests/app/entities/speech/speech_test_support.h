// Helpers of the speech tests: reciter and rule runs on engine states, WAV files and the numpy oracle.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/entities/speech/sam.h"
#include "app/entities/speech/sam_engine.h"
#include "app/entities/speech/sam_tables.h"

namespace speech_test {

// The reciter's phoneme text for `text` (up to its end byte).
inline std::string recite(const std::string& text, int* result = nullptr) {
    sam::SamEngine e;
    std::vector<uint8_t> buffer(1023, 0);
    const size_t n = std::min<size_t>(text.size(), 1022);
    std::memcpy(buffer.data(), text.data(), n);
    buffer[n] = '[';
    const int r = sam::text_to_phonemes(e, buffer.data(), static_cast<int>(buffer.size()));
    if (result) *result = r;
    std::string out;
    for (uint8_t c : buffer) {
        if (c == sam::kEndByte || c == 0) break;
        out += static_cast<char>(c);
    }
    return out;
}

// Name of phoneme `p` as written in tests: "_" pause, "|" break, "**" a stop part.
inline std::string name(uint8_t p) {
    if (p == sam::PAUSE) return "_";
    if (p == sam::kBreak) return "|";
    std::string s(1, sam::kNameFirst[p]);
    if (sam::kNameSecond[p] != '*') s += sam::kNameSecond[p];
    return p == 43 || p == 45 || (p >= 54 && p <= 77 && sam::kNameFirst[p] == '*') ? "**" : s;
}

// The phoneme list of `e` as names separated by blanks.
inline std::string names(const sam::SamEngine& e) {
    std::string s;
    for (int i = 0; i < 256 && e.phoneme[i] != sam::kEnd; ++i) s += (s.empty() ? "" : " ") + name(e.phoneme[i]);
    return s;
}

// An engine with `phoneme_text` parsed (false in `ok` when parsing fails).
inline sam::SamEngine parsed(const std::string& phoneme_text, bool* ok = nullptr) {
    sam::SamEngine e;
    const size_t n = std::min<size_t>(phoneme_text.size(), 254);
    std::memcpy(e.input.data(), phoneme_text.data(), n);
    e.input[n] = sam::kEndByte;
    sam::set_mouth_throat(e);
    const bool good = sam::parse_phonemes(e);
    if (ok) *ok = good;
    return e;
}

inline KelvaneSamSample render(const KelvaneSamVoice& voice, float rate = 22050.0f) {
    KelvaneSamSample s;
    sam_render(voice, rate, s);
    return s;
}

// Writes mono 32-bit float frames as a WAV file.
inline void write_wav(const std::string& path, const std::vector<float>& frames, int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const uint32_t data = static_cast<uint32_t>(frames.size() * 4);
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16), u16(3), u16(1), u32(static_cast<uint32_t>(rate)), u32(static_cast<uint32_t>(rate) * 4), u16(4), u16(32);
    std::fwrite("data", 1, 4, f);
    u32(data);
    std::fwrite(frames.data(), 4, frames.size(), f);
    std::fclose(f);
}

// Runs a shell command and returns its standard output ("" when it could not run).
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        if (pclose(p) != 0) return "";
    }
    return out;
}

// Whether numpy is there to measure with.
inline bool have_numpy() { return !run("/usr/bin/python3 -c 'import numpy' 2>/dev/null && echo ok").empty(); }

// Renders `voice` to a WAV file in the test's folder and measures it with the oracle script.
inline std::vector<double> measure(const KelvaneSamVoice& voice, const std::string& what, const std::string& file,
                                   float rate = 22050.0f) {
    const KelvaneSamSample s = render(voice, rate);
    if (s.frames.empty()) return {};
    const std::string path = (std::filesystem::current_path() / file).string();
    write_wav(path, s.frames, s.sample_rate);
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    const std::string script = std::string(root ? root : ".") + "/tests/app/entities/speech/speech_oracle.py";
    std::vector<double> values;
    const std::string out = run("/usr/bin/python3 " + script + " " + what + " " + path);
    for (const char* p = out.c_str(); *p;) {
        char* end;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    return values;
}

}  // namespace speech_test

namespace speech_test {

// A readable, stable test-case name: the case's input text reduced to letters and digits.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string s;
        for (const char* c = info.param.input; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) s += *c;
        return s + "_" + std::to_string(info.index);
    }
};

}  // namespace speech_test
