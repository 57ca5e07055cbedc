// Replaying a fuzz target inside the suite: its corpus, then a bounded run of mutated and random
// inputs built from the corpus and a list of tokens of the input's language.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Every file of a corpus folder given relative to the source tree.
inline std::vector<std::string> read_fuzz_corpus(const std::string& folder) {
    const char* root = std::getenv("KELVANE_SOURCE_DIR");
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root ? root : ".") / folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        inputs.push_back(s.str());
    }
    return inputs;
}

// 20,000 seeds with up to 8 random edits (token inserted, byte changed, bytes erased, cut, part
// repeated), then 5,000 strings of random tokens; each is handed to `feed`. Deterministic.
inline void feed_mutated_inputs(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens,
                                const std::function<void(const std::string&)>& feed) {
    std::mt19937 rng(20261214);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 20000; ++round) {
        std::string input = seeds[pick(seeds.size())];
        const size_t edits = 1 + pick(8);
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = input.empty() ? 0 : pick(input.size() + 1);
            switch (pick(5)) {
                case 0:
                    input.insert(at, tokens[pick(tokens.size())]);
                    break;
                case 1:
                    if (at < input.size()) input[at] = static_cast<char>(pick(256));
                    break;
                case 2:
                    input.erase(at, pick(8));
                    break;
                case 3:
                    input.resize(at);
                    break;
                default:
                    input.insert(at, input.substr(pick(input.size() + 1), pick(32)));
            }
        }
        feed(input);
    }
    for (int round = 0; round < 5000; ++round) {
        std::string input;
        const size_t length = pick(64);
        for (size_t i = 0; i < length; ++i) input += tokens[pick(tokens.size())];
        feed(input);
    }
}

// For binary formats: every file whole, cut at each length within its first 128 bytes and then every 97 bytes,
// and `rounds` copies with one to four bytes changed, two in three of them within the first 64 bytes, where
// headers keep their sizes and counts. Each is handed to `feed`. Deterministic.
inline void feed_cut_and_changed_inputs(const std::vector<std::string>& files, int rounds,
                                        const std::function<void(const std::string&)>& feed) {
    std::mt19937 rng(20261215);
    for (const std::string& file : files) {
        feed(file);
        for (size_t cut = 0; cut < file.size(); cut += cut < 128 ? 1 : 97) feed(file.substr(0, cut));
        if (file.empty()) continue;
        for (int round = 0; round < rounds; ++round) {
            std::string changed = file;
            const size_t span = round % 3 == 0 ? changed.size() : std::min<size_t>(changed.size(), 64);
            for (int change = 0; change <= round % 4; ++change) {
                changed[rng() % span] ^= static_cast<char>(rng() % 255 + 1);
            }
            feed(changed);
        }
    }
}
