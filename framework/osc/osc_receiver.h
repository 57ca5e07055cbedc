// Listens for OSC on a UDP port in a thread of its own and hands every received message to the
// callbacks. Datagrams are hostile input: each one is checked whole before it is parsed, and a bad
// one is printed as "+++ OSC error: " and dropped. oscpack reads at most 4,098 bytes of a datagram;
// a longer one arrives cut to that length, which is not a multiple of 4, so it is rejected with one
// error line.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ip/UdpSocket.h"
#include "osc/OscPacketListener.h"
#include "osc/OscReceivedElements.h"

namespace ostrel {

class OscMessage;

class OscReceiver {
public:
    using MessageCallback = std::function<void(const OscMessage&)>;
    using RawCallback = std::function<void(const osc::ReceivedMessage&)>;

    // Set only while no receive thread runs; both run on the receive thread.
    MessageCallback message_callback;
    RawCallback raw_callback;

    OscReceiver();
    ~OscReceiver();
    OscReceiver(const OscReceiver&) = delete;
    OscReceiver& operator=(const OscReceiver&) = delete;

    // Listens on host:port (an empty host or "0.0.0.0": every interface). False with the reason in
    // `error` when the address does not resolve, is a multicast group, or the socket cannot be bound.
    bool open(int port, const std::string& host);
    // Stops the receive thread; no callback runs after it returns. The error text stays.
    void close();
    bool is_listening() const { return multiplexer_ != nullptr; }
    const std::string& error() const { return error_; }

    // Hands one datagram to the listener as the receive thread would (tests and the fuzz target).
    void process_packet(const char* data, int size);

private:
    class Listener : public osc::OscPacketListener {
    public:
        explicit Listener(OscReceiver& owner) : owner_(owner) {}
        void ProcessPacket(const char* data, int size, const IpEndpointName& remote) override;

    protected:
        void ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName& remote) override;

    private:
        OscReceiver& owner_;
    };

    Listener listener_;
    std::unique_ptr<UdpSocket> socket_;
    std::unique_ptr<SocketReceiveMultiplexer> multiplexer_;
    std::thread thread_;
    std::atomic<bool> thread_done_{true};
    std::string error_;

    void stop_thread();
};

// Whether a text can name a host: a dotted-quad IPv4 address, or a name made only of letters, digits, '-' and '.'
// (nothing is looked up).
bool is_osc_host(const std::string& host);
// The IPv4 address of a host in host byte order: dotted quads are read directly, "localhost" and
// names made only of letters, digits, '-' and '.' are looked up; anything else is refused without a
// lookup. 0 when it does not resolve.
unsigned long resolve_osc_host(const std::string& host);

}  // namespace ostrel
