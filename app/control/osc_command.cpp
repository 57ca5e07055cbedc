/*
 * Parses a message in two steps: parse_address settles the kind and id, then the type tag of the
 * first argument decides the value. A command starts out as ERROR, so an address failure only has
 * to set the text, while a later failure must also set the kind back. Arguments after the first
 * are ignored.
 */
#include "app/control/osc_command.h"

#include <string_view>

namespace {

constexpr std::string_view entity_prefix = "/kelvane/entity/";
constexpr std::string_view mute_suffix = "/mute";
// Nine digits always fit the 32-bit id.
constexpr size_t max_id_digits = 9;

// Reads the address into the command's kind and id; false once an error is set.
bool parse_address(const std::string& address, OscCommand& command) {
    if (address == "/kelvane/play") {
        command.kind = OscCommand::PLAY;
        return true;
    }
    // The strict size test demands at least one id character. It also rejects
    // "/kelvane/entity/mute", where prefix and suffix share a slash and the id length would come
    // out as 20 - 21.
    if (address.size() > entity_prefix.size() + mute_suffix.size() && address.starts_with(entity_prefix) &&
        address.ends_with(mute_suffix)) {
        const std::string_view id(address.data() + entity_prefix.size(),
                                  address.size() - entity_prefix.size() - mute_suffix.size());
        if (id.size() > max_id_digits || id.find_first_not_of("0123456789") != std::string_view::npos) {
            command.error = "bad entity id";
            return false;
        }
        uint32_t value = 0;
        // "12" gives 1, then 12; leading zeros are accepted, so "012" is also 12.
        for (char c : id) value = value * 10 + static_cast<uint32_t>(c - '0');
        command.kind = OscCommand::ENTITY_MUTE;
        command.id = value;
        return true;
    }
    command.error = "unknown address";
    return false;
}

}  // namespace

OscCommand parse_osc_command(const osc::ReceivedMessage& message) {
    OscCommand command;
    command.address = message.AddressPattern();
    if (!parse_address(command.address, command)) return command;
    if (message.ArgumentCount() == 0) {
        command.kind = OscCommand::ERROR;
        command.error = "no argument";
        return command;
    }
    const osc::ReceivedMessageArgument first = *message.ArgumentsBegin();
    switch (first.TypeTag()) {
        // These two types carry no data: the tag itself is the value.
        case 'T':
        case 'F':
            command.value = first.TypeTag() == 'T';
            break;
        case 'f':
            // The unchecked reads rely on the tag just matched.
            command.value = first.AsFloatUnchecked() >= 0.5f;
            break;
        case 'i':
            command.value = first.AsInt32Unchecked() != 0;
            break;
        default:
            command.kind = OscCommand::ERROR;
            command.error = std::string("bad argument type '") + first.TypeTag() + "'";
    }
    return command;
}
