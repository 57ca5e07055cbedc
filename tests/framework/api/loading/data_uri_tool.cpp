// Reads one hex-encoded string per line, passes it to `loadBytes` and prints the result in hex (an empty line
// for an empty result), so a script can compare the decoding with Python's base64 and urllib.
#include <cstdio>
#include <iostream>
#include <string>

#include "framework/api/loading.h"
#include "framework/console/console.h"

int main() {
    ostrel::set_warning_output_function([](const std::string&) {});
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string text;
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            text.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        for (uint8_t b : ostrel::loadBytes(text)) std::printf("%02x", b);
        std::printf("\n");
    }
    return 0;
}
