// A complete walk over a received datagram before oscpack reads it. oscpack's parser trusts sizes
// it has not checked (a string scan can read past the end, a huge blob or element size overflows a
// pointer), so the receiver hands it only packets that passed this check: every size, string,
// argument and nested bundle lies inside the datagram.
#pragma once

#include <string>

namespace ostrel {

// Deepest bundle nesting accepted; deeper packets would only serve to exhaust the stack.
inline constexpr int osc_max_bundle_depth = 16;

// Empty when the datagram is a well-formed OSC packet in the form oscpack accepts; otherwise why not.
std::string check_osc_packet(const char* data, long size);

}  // namespace ostrel
