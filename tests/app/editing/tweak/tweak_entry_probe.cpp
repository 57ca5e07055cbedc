// Reads lines from standard input for the Python oracle and answers one line per line.
//   tweak_entry_probe parse   each line is an entry text; answers "<result> <stored float bits>"
//   tweak_entry_probe format  each line is "<value float bits> <entry scale float bits>"; answers the start text
#include <bit>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "app/editing/tweak_entry.h"
#include "app/entities/tweak_parameter.h"

namespace {

void answer_parse(const std::string& line) {
    float stored = 0;
    TweakParameter parameter;
    parameter.set = [&](float v) { stored = v; };
    const int result = parse_tweak_entry(parameter, line);
    std::cout << result << ' ' << std::bit_cast<uint32_t>(stored) << '\n';
}

void answer_format(const std::string& line) {
    uint32_t value_bits = 0;
    uint32_t scale_bits = 0;
    std::istringstream(line) >> value_bits >> scale_bits;
    const float value = std::bit_cast<float>(value_bits);
    TweakParameter parameter;
    parameter.get = [value] { return value; };
    parameter.entry_scale = std::bit_cast<float>(scale_bits);
    std::cout << format_tweak_value(parameter) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "parse" && mode != "format") {
        std::cerr << "usage: tweak_entry_probe parse|format < lines\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (mode == "parse") {
            answer_parse(line);
        } else {
            answer_format(line);
        }
    }
    return 0;
}
