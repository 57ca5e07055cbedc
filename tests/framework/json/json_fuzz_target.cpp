// Fuzz entry for the parser: any input must parse or fail cleanly, and whatever parses must write
// text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "framework/json/json_text.h"

namespace {

// Both forms of the written text must survive a second parse unchanged.
template <typename Container, typename Parse>
void check_written_text(const Container& parsed, Parse parse) {
    for (int indent : {0, 2}) {
        const std::string text = parsed.serialize(indent);
        ostrel::JsonCursor cursor{text};
        try {
            if (parse(cursor)->serialize(indent) != text) std::abort();
        } catch (const std::exception&) {
            std::abort();
        }
    }
}

template <typename Parse>
void feed(const std::string& text, Parse parse) {
    ostrel::JsonCursor cursor{text};
    try {
        const auto parsed = parse(cursor);
        check_written_text(*parsed, parse);
    } catch (const std::exception&) {
        // Malformed input is expected; only a crash or a bad round trip is a finding.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    feed(text, ostrel::parse_json_document_object);
    feed(text, ostrel::parse_json_document_array);
    return 0;
}
