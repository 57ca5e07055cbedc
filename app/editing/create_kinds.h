// The four creation kinds that a CREATE key arms, each with the variants its digit keys choose.
#pragma once

#include <array>
#include <string>
#include <vector>

struct CreateKind {
    // The kind's CREATE row in key_interactions, which is also its kind code for creation.
    int row;
    std::string name;
    // Digit 1 chooses variant 0.
    std::vector<std::string> variants;
};

extern const std::array<CreateKind, 4> create_kinds;

// The kind whose variant digit is awaited; null when none is armed.
extern const CreateKind* create_armed;
