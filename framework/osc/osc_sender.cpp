/*
 * Resolves a destination once, keeps a transmit socket for it and reports failures as text or
 * printed errors instead of exceptions.
 */
#include "framework/osc/osc_sender.h"

#include <exception>

#include "framework/osc/osc_errors.h"
#include "framework/osc/osc_receiver.h"
#include "ip/UdpSocket.h"

namespace ostrel {

OscSender::OscSender() = default;
// Defined here because the header only forward-declares UdpTransmitSocket, and unique_ptr needs
// the complete type to delete it.
OscSender::~OscSender() = default;

bool OscSender::open(const std::string& host, int port) {
    socket_.reset();
    error_.clear();
    const std::string endpoint = host + ":" + std::to_string(port);
    const unsigned long address = host == "0.0.0.0" ? IpEndpointName::ANY_ADDRESS : resolve_osc_host(host);
    if (host != "0.0.0.0" && (address == 0 || address == 0xFFFFFFFFul)) {
        error_ = "cannot send to " + endpoint + ": address does not resolve";
        return false;
    }
    try {
        socket_ = std::make_unique<UdpTransmitSocket>(IpEndpointName(address, port));
    } catch (const std::exception& e) {
        error_ = "cannot send to " + endpoint + ": " + trim_trailing_whitespace(e.what());
        return false;
    }
    return true;
}

void OscSender::send_packet(const char* data, unsigned long size) const {
    if (!socket_) {
        print_osc_error("no transmit socket created");
        return;
    }
    try {
        socket_->Send(data, size);
    } catch (const std::exception& e) {
        // The socket is kept after a failed send, so later packets are still tried.
        print_osc_error(trim_trailing_whitespace(e.what()));
    }
}

}  // namespace ostrel
