// Fuzz entry for the typed value: any text is read or refused without a crash; a value that is read
// reaches the setter finite and within the bounds, and the entry's start text for the stored value
// is itself a valid entry that reads back to that value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "app/editing/tweak_entry.h"
#include "app/entities/tweak_parameter.h"
#include "tests/app/editing/tweak/value_slot.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The start text holds only what the entry admits, and typing it back lands within its six digits.
void check_start_text(const ValueSlot& slot) {
    const std::string start = format_tweak_value(slot.parameter);
    check(!start.empty() && start != "-0");
    check(start.find_first_not_of("0123456789-.") == std::string::npos);
    ValueSlot again(slot.parameter.min, slot.parameter.max, slot.parameter.entry_scale);
    check(parse_tweak_entry(again.parameter, start) == TWEAK_ENTRY_SET);
    check(std::fabs(again.value - slot.value) <= 6e-6f * std::fabs(slot.value) + 6e-7f);
}

// One text into one parameter; the result must agree with what the setter saw.
int feed(ValueSlot& slot, std::string_view text) {
    const int result = parse_tweak_entry(slot.parameter, text);
    check(result == TWEAK_ENTRY_SET || result == TWEAK_ENTRY_EMPTY || result == TWEAK_ENTRY_INVALID);
    check((result == TWEAK_ENTRY_EMPTY) == (text.find_first_not_of(' ') == std::string_view::npos));
    check(slot.sets == (result == TWEAK_ENTRY_SET ? 1 : 0));
    if (result == TWEAK_ENTRY_SET) {
        check(std::isfinite(slot.value) && slot.value >= slot.parameter.min && slot.value <= slot.parameter.max);
        check_start_text(slot);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const float inf = std::numeric_limits<float>::infinity();
    ValueSlot unbounded(-inf, inf, 1);
    ValueSlot bounded(-1000, 1000, 12);
    const int result = feed(unbounded, text);
    // Bounds and a moderate scale never decide whether a text is valid.
    check(feed(bounded, text) == result);
    return 0;
}
