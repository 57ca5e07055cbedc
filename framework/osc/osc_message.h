// The framework's decoded OSC message: the address, the typed arguments of a received message (the
// type of the sketch hook `oscEvent`), and an outbound packet stream for a message to be sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "osc/OscOutboundPacketStream.h"

namespace ostrel {

class OscMessage {
public:
    // Type codes of a value.
    enum Type : int { INT32 = 0, FLOAT = 1, STRING = 2, BOOL = 3 };

    // One argument. A string points into the received packet and is valid only while the callback runs.
    struct Value {
        union {
            int32_t i;
            float f;
            const char* s;
            bool b;
        };
        int type = INT32;
    };

    std::vector<Value> values;
    std::string address;
    // The received type-tag string without its comma; empty for a message made for sending.
    std::string type_tags;
    char buffer[1024];
    osc::OutboundPacketStream stream;
    bool in_progress = false;

    // A message for `address`; with `begin`, an outbound message is begun at once.
    explicit OscMessage(const std::string& address, bool begin = false);
    OscMessage(const OscMessage&) = delete;
    OscMessage& operator=(const OscMessage&) = delete;

    // Begins an immediate bundle on the stream with a message for the address inside it.
    void begin_message();
};

}  // namespace ostrel
