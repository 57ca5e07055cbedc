/*
 * Walks a raw OSC packet and returns the first structural error as text, or an empty string when
 * it finds none. The first byte of an element decides its path: '#' leads to the bundle check,
 * anything else to the message check, and a bundle sends each of its elements back through the
 * same choice one level deeper. All offsets refer to one buffer, and `end` is the limit of the
 * current element, so a nested element is never read beyond its own size.
 */
#include "framework/osc/osc_packet_check.h"

#include <cstdint>
#include <cstring>

namespace ostrel {

namespace {

uint32_t read_u32(const char* p) {
    // Big-endian, read bytewise so alignment does not matter: 00 00 01 02 gives 258. The unsigned
    // type keeps bytes from 0x80 up from being sign-extended.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

// The end of a padded string starting at offset `at` of [0, end), as oscpack finds it (only the last
// byte of each 4-byte group is tested, and an empty first group counts as a whole group); -1 when
// the string does not end inside.
long string_end(const char* data, long at, long end) {
    if (at >= end) return -1;
    if (data[at] == '\0') return at + 4 <= end ? at + 4 : -1;
    // "abc" and its zero end at offset 4. "abcd" needs a second group for its zero: the test at 3
    // finds the d, the one at 7 the padding, and the result is 8.
    long p = at + 3;
    while (p < end && data[p] != '\0') p += 4;
    return p < end ? p + 1 : -1;
}

// Declared ahead because bundles and elements call each other.
std::string check_element(const char* data, long begin, long end, int depth);

// Two cursors move together: `t` over the type tags and `argument` over the data they describe.
// `argument` never passes `end`, so the remaining size `end - argument` cannot be negative.
std::string check_message(const char* data, long begin, long end) {
    const long tags = string_end(data, begin, end);
    if (tags < 0) return "unterminated address pattern";
    // A message may consist of the address alone, without type tags.
    if (tags == end) return {};
    if (data[tags] != ',') return "type tags not present";
    if (tags + 1 < end && data[tags + 1] == '\0') return {};
    long argument = string_end(data, tags, end);
    if (argument < 0) return "type tags were not terminated before end of message";
    int array_level = 0;
    // `string_end` has found a zero before `end`, so this loop stops inside the message.
    for (long t = tags + 1; data[t] != '\0'; ++t) {
        switch (data[t]) {
            // These tags carry their whole meaning themselves and take no argument bytes.
            case 'T':
            case 'F':
            case 'N':
            case 'I':
                break;
            case '[':
                ++array_level;
                break;
            case ']':
                if (array_level == 0) return "unexpected array end";
                --array_level;
                break;
            case 'i':
            case 'f':
            case 'c':
            case 'r':
            case 'm':
                if (end - argument < 4) return "arguments exceed message size";
                argument += 4;
                break;
            case 'h':
            case 't':
            case 'd':
                if (end - argument < 8) return "arguments exceed message size";
                argument += 8;
                break;
            case 's':
            case 'S':
                // With no bytes left, `string_end` returns -1, so a missing string is reported
                // like an unterminated one.
                argument = string_end(data, argument, end);
                if (argument < 0) return "unterminated string argument";
                break;
            case 'b': {
                if (end - argument < 4) return "arguments exceed message size";
                const uint64_t blob = read_u32(data + argument);
                // Rounded up to a multiple of four: 5 becomes 8. The 64-bit type matters, as a
                // size of 0xFFFFFFFF plus 3 would wrap in 32 bits and pad to 0, passing the next
                // check.
                const uint64_t padded = (blob + 3) & ~uint64_t{3};
                if (padded > static_cast<uint64_t>(end - argument - 4)) return "arguments exceed message size";
                argument += 4 + static_cast<long>(padded);
                break;
            }
            default:
                return std::string("unknown type tag '") + data[t] + "'";
        }
    }
    if (array_level != 0) return "array was not terminated before end of message";
    return {};
}

std::string check_bundle(const char* data, long begin, long end, int depth) {
    // The outermost bundle has depth 0 and each nested one adds 1, so this bounds the recursion
    // whatever the packet holds.
    if (depth > osc_max_bundle_depth) return "bundles nested too deep";
    // The header is the 8-byte "#bundle" string and an 8-byte time tag, which is not examined. A
    // bundle of just these 16 bytes is accepted as empty.
    if (end - begin < 16) return "packet too short for bundle";
    if (std::memcmp(data + begin, "#bundle\0", 8) != 0) return "bad bundle address pattern";
    for (long p = begin + 16; p < end;) {
        if (end - p < 4) return "packet too short for elementSize";
        const uint64_t size = read_u32(data + p);
        if (size % 4 != 0) return "bundle element size must be multiple of four";
        if (size > static_cast<uint64_t>(end - p - 4)) return "packet too short for bundle element";
        // `check_element` reads its first byte without a test, so an empty element must not reach
        // it.
        if (size == 0) return "zero length elements not permitted";
        const std::string error = check_element(data, p + 4, p + 4 + static_cast<long>(size), depth + 1);
        if (!error.empty()) return error;
        // Skips the size field and the element: a first element of 8 bytes moves `p` from 16 to
        // 28.
        p += 4 + static_cast<long>(size);
    }
    return {};
}

std::string check_element(const char* data, long begin, long end, int depth) {
    if (data[begin] == '#') return check_bundle(data, begin, end, depth);
    return check_message(data, begin, end);
}

}  // namespace

std::string check_osc_packet(const char* data, long size) {
    // Also ensures there is a first byte for `check_element` to look at.
    if (data == nullptr || size <= 0) return "zero length elements not permitted";
    if (size % 4 != 0) return "element size must be multiple of four";
    return check_element(data, 0, size, 0);
}

}  // namespace ostrel
