// Sends ready-made OSC packets as UDP datagrams to one host and port.
#pragma once

#include <memory>
#include <string>

class UdpTransmitSocket;

namespace ostrel {

class OscSender {
public:
    OscSender();
    ~OscSender();
    OscSender(const OscSender&) = delete;
    OscSender& operator=(const OscSender&) = delete;

    // Connects to host:port ("0.0.0.0": the any-address). False with the reason in `error` when the
    // host does not resolve or the socket cannot be made.
    bool open(const std::string& host, int port);
    // One datagram; prints an OSC error when nothing is open.
    void send_packet(const char* data, unsigned long size) const;
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<UdpTransmitSocket> socket_;
    std::string error_;
};

}  // namespace ostrel
