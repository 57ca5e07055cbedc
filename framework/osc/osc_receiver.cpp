/*
 * Runs oscpack's receive loop on a background thread and turns incoming datagrams into callback
 * calls. Opening binds a socket, attaches the listener and starts the thread. A datagram is first
 * checked, then parsed by oscpack's base listener, which calls back with the messages it finds. An
 * atomic flag tells the closing side that the loop has been left, and only then are the
 * multiplexer and the socket torn down.
 */
#include "framework/osc/osc_receiver.h"

#include <arpa/inet.h>

#include <chrono>
#include <exception>

#include "framework/osc/osc_errors.h"
#include "framework/osc/osc_message.h"
#include "framework/osc/osc_packet_check.h"
#include "ip/NetworkingUtils.h"

namespace ostrel {

namespace {

bool is_multicast(unsigned long address) { return (address >> 28) == 0xE; }

bool is_plain_host_name(const std::string& host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
    // Length of the current label. A dot that finds it at 0 means an empty label, so "a..b" is
    // refused, while one trailing dot passes.
    size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_osc_host(const std::string& host) {
    in_addr numeric{};
    return inet_pton(AF_INET, host.c_str(), &numeric) == 1 || is_plain_host_name(host);
}

unsigned long resolve_osc_host(const std::string& host) {
    in_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) return ntohl(numeric.s_addr);
    if (!is_plain_host_name(host)) return 0;
    return GetHostByName(host.c_str());
}

OscReceiver::OscReceiver() : listener_(*this) {}

// Destroying a std::thread that is still joinable terminates the program, so the thread is joined
// here first.
OscReceiver::~OscReceiver() { close(); }

void OscReceiver::stop_thread() {
    if (!thread_.joinable()) return;
    // A break that arrives before the thread has entered Run is forgotten by it, so break again
    // until the thread has really left.
    for (int waited = 0; !thread_done_.load(std::memory_order_acquire); ++waited) {
        // Breaks on the first pass and then about every 20 ms, while the flag is polled every
        // millisecond.
        if (waited % 20 == 0) multiplexer_->AsynchronousBreak();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
}

bool OscReceiver::open(int port, const std::string& host) {
    // An earlier thread must have ended before its socket, multiplexer and flag are replaced. A
    // failed open therefore leaves the receiver closed.
    close();
    error_.clear();
    const std::string endpoint = (host.empty() ? std::string("*") : host) + ":" + std::to_string(port);
    unsigned long address = IpEndpointName::ANY_ADDRESS;
    if (!host.empty() && host != "0.0.0.0") {
        address = resolve_osc_host(host);
        if (address == 0 || address == 0xFFFFFFFFul) {
            error_ = "cannot listen on " + endpoint + ": address does not resolve";
            return false;
        }
        // oscpack's socket cannot join a group, and a bound but unjoined socket would receive nothing.
        if (is_multicast(address)) {
            error_ = "cannot listen on " + endpoint + ": multicast groups are not supported";
            return false;
        }
    }
    try {
        // Built in locals and moved into the members only once nothing more can throw, so a failed
        // bind leaves both members null.
        auto socket = std::make_unique<UdpSocket>();
        socket->Bind(IpEndpointName(address, port));
        auto multiplexer = std::make_unique<SocketReceiveMultiplexer>();
        multiplexer->AttachSocketListener(socket.get(), &listener_);
        socket_ = std::move(socket);
        multiplexer_ = std::move(multiplexer);
    } catch (const std::exception& e) {
        error_ = "cannot listen on " + endpoint + ": " + trim_trailing_whitespace(e.what());
        return false;
    }
    // Must be cleared before the thread starts: if it still read true, stop_thread would skip the
    // break and wait in join for a loop that nobody ended.
    thread_done_.store(false, std::memory_order_release);
    thread_ = std::thread([this] {
        try {
            multiplexer_->Run();
        } catch (const std::exception& e) {
            print_osc_error(trim_trailing_whitespace(e.what()));
        }
        // Set outside the try block, so it is reached after an exception from Run too; otherwise
        // stop_thread would poll forever.
        thread_done_.store(true, std::memory_order_release);
    });
    return true;
}

void OscReceiver::close() {
    // Joining comes first, since Run uses the multiplexer and socket released below. Calling this
    // with nothing open skips the teardown.
    if (multiplexer_) stop_thread();
    // The multiplexer refers to the socket, so it goes first.
    if (multiplexer_ && socket_) multiplexer_->DetachSocketListener(socket_.get(), &listener_);
    multiplexer_.reset();
    socket_.reset();
    flush_osc_errors();
}

// Callbacks run on the calling thread here. The empty endpoint does no harm, as ProcessMessage
// ignores the sender.
void OscReceiver::process_packet(const char* data, int size) { listener_.ProcessPacket(data, size, IpEndpointName()); }

void OscReceiver::Listener::ProcessPacket(const char* data, int size, const IpEndpointName& remote) {
    const std::string problem = check_osc_packet(data, size);
    if (!problem.empty()) {
        print_osc_error(problem);
        return;
    }
    try {
        // A std::exception thrown by a callback also lands in this handler, so it costs the rest
        // of this datagram but does not end the receive loop.
        osc::OscPacketListener::ProcessPacket(data, size, remote);
    } catch (const std::exception& e) {
        print_osc_error(trim_trailing_whitespace(e.what()));
    }
}

void OscReceiver::Listener::ProcessMessage(const osc::ReceivedMessage& message, const IpEndpointName&) {
    if (owner_.message_callback) {
        OscMessage decoded(message.AddressPattern(), false);
        decoded.values.reserve(message.ArgumentCount());
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) {
            OscMessage::Value value{};
            switch (it->TypeTag()) {
                case 'i':
                    value.type = OscMessage::INT32;
                    value.i = it->AsInt32Unchecked();
                    break;
                case 'f':
                    value.type = OscMessage::FLOAT;
                    value.f = it->AsFloatUnchecked();
                    break;
                case 's':
                    value.type = OscMessage::STRING;
                    value.s = it->AsStringUnchecked();
                    break;
                case 'T':
                case 'F':
                    value.type = OscMessage::BOOL;
                    value.b = it->TypeTag() == 'T';
                    break;
                default:
                    print_osc_error(std::string("unsupported type '") + it->TypeTag() + "'");
                    // Continues the for loop, not the switch: with tags "ihf" the 'h' is reported
                    // and skipped, and the float after it is still decoded.
                    continue;
            }
            decoded.values.push_back(value);
        }
        if (message.TypeTags() != nullptr) decoded.type_tags = message.TypeTags();
        owner_.message_callback(decoded);
    }
    // Runs after the decoded callback and gets the whole message, including arguments skipped
    // above.
    if (owner_.raw_callback) owner_.raw_callback(message);
}

}  // namespace ostrel
