/*
 * Prepares outbound OSC messages: the constructor ties the packet stream to the object's own
 * buffer and, on request, begins a bundle with a message inside it.
 */
#include "framework/osc/osc_message.h"

#include <exception>

#include "framework/osc/osc_errors.h"

namespace ostrel {

OscMessage::OscMessage(const std::string& address_, bool begin)
    : address(address_), buffer{}, stream(buffer, sizeof buffer) {
    if (begin) begin_message();
}

void OscMessage::begin_message() {
    in_progress = true;
    try {
        // oscpack throws when the address does not fit the buffer; the error is printed and goes
        // no further.
        stream << osc::BeginBundleImmediate << osc::BeginMessage(address.c_str());
    } catch (const std::exception& e) {
        print_osc_error(e.what());
    }
}

}  // namespace ostrel
