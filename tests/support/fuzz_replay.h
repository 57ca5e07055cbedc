// Replaying a fuzz target inside the suite: its corpus, then a bounded run of mutated and random
// inputs built from the corpus and a list of tokens of the input's language.
#pragma once

#include <gtest/gtest.h>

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

// The fuzz entry linked into the test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

inline void feed_fuzz_entry(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Hands every input of the corpus folder to the fuzz entry; an empty corpus fails the test.
inline void replay_fuzz_corpus(const std::string& folder) {
    const auto inputs = read_fuzz_corpus(folder);
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) feed_fuzz_entry(input);
}

// `mutated` seeds (20,000 unless told) with up to 8 random edits (token inserted, byte changed,
// bytes erased, cut, part repeated), then a quarter as many strings of random tokens; each is
// handed to `feed`. Deterministic.
inline void feed_mutated_inputs(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens,
                                const std::function<void(const std::string&)>& feed, int mutated = 20000) {
    std::mt19937 rng(20261214);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < mutated; ++round) {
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
    for (int round = 0; round < mutated / 4; ++round) {
        std::string input;
        const size_t length = pick(64);
        for (size_t i = 0; i < length; ++i) input += tokens[pick(tokens.size())];
        feed(input);
    }
}
