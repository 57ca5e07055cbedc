// One OSC command of the application, parsed on the receive thread from a received message:
// "/kelvane/play" starts or stops the transport, "/kelvane/entity/<id>/mute" mutes or unmutes an
// entity; anything else becomes an error command that the frame road reports.
#pragma once

#include <cstdint>
#include <string>

#include "osc/OscReceivedElements.h"

struct OscCommand {
    enum Kind : int { PLAY = 0, ENTITY_MUTE = 1, ERROR = 2 };
    int kind = ERROR;
    uint32_t id = 0;     // entity id of a mute command
    bool value = false;  // play: the transport state; mute: true mutes
    std::string address;
    std::string error;  // text of an error command
};

// The command a message asks for; the address is judged before the argument.
OscCommand parse_osc_command(const osc::ReceivedMessage& message);
