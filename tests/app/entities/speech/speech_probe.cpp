// Command-line probe for the outside measurements of the synthesiser:
//   speech_probe recite             English words on stdin, one per line; prints each word's phoneme
//                                   names (as parsed from the reciter's output) on one line, "!" when
//                                   the reciter or the parser refused it.
//   speech_probe wav FILE SPEED PITCH PHONEME_TEXT
//                                   renders phoneme text at 22050 Hz into a float WAV file.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/app/entities/speech/speech_test_support.h"

namespace {

// Phoneme names of one word, or "!" when it could not be read.
std::string recite_word(const std::string& word) {
    int result = 0;
    const std::string text = speech_test::recite(word, &result);
    bool ok = false;
    const sam::SamEngine e = speech_test::parsed(text, &ok);
    if (result != 1 || !ok) return "!";
    std::string out;
    for (int i = 0; i < 256 && e.phoneme[i] != sam::kEnd; ++i) {
        if (e.phoneme[i] <= 4) continue;  // pauses and punctuation
        out += (out.empty() ? "" : " ") + speech_test::name(e.phoneme[i]);
    }
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: speech_probe recite | speech_probe wav FILE SPEED PITCH PHONEME_TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (mode == "recite" && argc == 2) {
        for (std::string line; std::getline(std::cin, line);) std::cout << recite_word(line) << "\n";
        return 0;
    }
    if (mode == "wav" && argc == 6) {
        KelvaneSamVoice v;
        v.speed = std::atoi(argv[3]);
        v.pitch = std::atoi(argv[4]);
        v.text = argv[5];
        v.phonemes = true;
        const KelvaneSamSample s = speech_test::render(v);
        if (s.frames.empty()) {
            std::fprintf(stderr, "speech_probe: nothing rendered for '%s'\n", argv[5]);
            return 1;
        }
        speech_test::write_wav(argv[2], s.frames, s.sample_rate);
        return 0;
    }
    return usage();
}
