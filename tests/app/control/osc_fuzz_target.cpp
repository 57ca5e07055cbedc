// Fuzz entry for the OSC packet path: a datagram goes through the whole-packet check, oscpack's
// parser, the decoded message, the command parser and the bounded queue. Any input must be
// handled or rejected cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "framework/osc/osc_message.h"

namespace {

KelvaneOSC& control() {
    static KelvaneOSC* instance = [] {
        auto* c = new KelvaneOSC;
        c->receiver.raw_callback = [c](const osc::ReceivedMessage& m) { c->handle_message(m); };
        c->receiver.message_callback = [](const ostrel::OscMessage& m) {
            // Reading every string touches the packet bytes the pointers claim.
            volatile size_t sum = 0;
            for (const auto& v : m.values) {
                if (v.type == ostrel::OscMessage::STRING) {
                    for (const char* s = v.s; *s; ++s) sum = sum + static_cast<unsigned char>(*s);
                }
            }
        };
        return c;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The socket layer never delivers more than oscpack's receive buffer.
    if (size > 4098) size = 4098;
    // A copy with exactly `size` bytes, so reading past the datagram is caught.
    std::vector<char> packet(data, data + size);
    control().receiver.process_packet(packet.data(), static_cast<int>(packet.size()));
    std::vector<OscCommand> taken;
    control().take_pending(taken);
    return 0;
}
