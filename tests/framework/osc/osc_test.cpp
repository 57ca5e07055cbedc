// The OSC transport: the whole-packet check, decoding into OscMessage, the error-line limit, and
// opening receivers and senders on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/osc/osc_errors.h"
#include "framework/osc/osc_message.h"
#include "framework/osc/osc_packet_check.h"
#include "framework/osc/osc_receiver.h"
#include "framework/osc/osc_sender.h"
#include "osc/OscOutboundPacketStream.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

std::string pad(std::string s) {
    s.push_back('\0');
    while (s.size() % 4) s.push_back('\0');
    return s;
}

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string bundle(const std::vector<std::string>& elements) {
    std::string b = pad("#bundle") + std::string(7, '\0') + "\1";
    for (const auto& e : elements) b += be32(static_cast<uint32_t>(e.size())) + e;
    return b;
}

std::string message(const std::string& address, const std::string& tags, const std::string& args = "") {
    return pad(address) + (tags.empty() ? "" : pad("," + tags)) + args;
}

TEST(OscPacketCheck, AcceptsWhatOscpackReadsSafelyAndNothingElse) {
    struct Case {
        const char* name;
        std::string packet;
        std::string error;
    };
    std::string nested = bundle({message("/a", "")});
    for (int i = 0; i < ostrel::osc_max_bundle_depth + 1; ++i) nested = bundle({nested});
    const std::vector<Case> cases = {
        {"address only", pad("/a"), ""},
        {"empty type tags", message("/a", "") + pad(","), ""},
        {"every fixed type", message("/a", "ifcrmhtdTFNI[]", std::string(4 * 5 + 8 * 3, '\0')), ""},
        {"string and blob", message("/a", "sb", pad("xyz") + be32(5) + pad("12345").substr(0, 8)), ""},
        {"bundle", bundle({message("/a", "i", be32(1)), bundle({message("/b", "")})}), ""},
        {"empty", "", "zero length elements not permitted"},
        {"five bytes", "\1\2\3\4\5", "element size must be multiple of four"},
        {"unterminated address", "/abc", "unterminated address pattern"},
        {"no comma", pad("/a") + pad("x"), "type tags not present"},
        {"missing int", message("/a", "i"), "arguments exceed message size"},
        {"missing double", message("/a", "d", be32(0)), "arguments exceed message size"},
        {"unterminated string", message("/a", "s", "abcd"), "unterminated string argument"},
        {"blob past the end", message("/a", "b", be32(0xFFFFFFF0u) + "abcd"), "arguments exceed message size"},
        {"unknown tag", message("/a", "x"), "unknown type tag 'x'"},
        {"array end first", message("/a", "]"), "unexpected array end"},
        {"open array", message("/a", "["), "array was not terminated before end of message"},
        {"short bundle", pad("#bundle"), "packet too short for bundle"},
        {"bad bundle name", pad("#bundlx") + std::string(8, '\0'), "bad bundle address pattern"},
        {"element past the end", bundle({}) + be32(0x7FFFFFFCu) + "abcd", "packet too short for bundle element"},
        {"odd element size", bundle({}) + be32(3) + "abcd", "bundle element size must be multiple of four"},
        {"zero element", bundle({}) + be32(0), "zero length elements not permitted"},
        {"bad nested message", bundle({message("/a", "i")}), "arguments exceed message size"},
        {"nested too deep", nested, "bundles nested too deep"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ostrel::check_osc_packet(c.packet.data(), static_cast<long>(c.packet.size())), c.error) << c.name;
    }
}

// A closed receiver fed packets directly, recording both callbacks and the error lines.
class OscDecode : public ::testing::Test {
protected:
    ostrel::OscReceiver receiver;
    std::vector<std::string> seen;  // address, type tags and value codes per message
    std::vector<std::string> raw;

    void SetUp() override {
        receiver.message_callback = [this](const ostrel::OscMessage& m) {
            std::string line = m.address + " '" + m.type_tags + "'";
            for (const auto& v : m.values) line += " " + std::to_string(v.type);
            if (!m.values.empty() && m.values[0].type == ostrel::OscMessage::INT32) {
                line += " i=" + std::to_string(m.values[0].i);
            }
            seen.push_back(line);
        };
        receiver.raw_callback = [this](const osc::ReceivedMessage& m) { raw.push_back(m.AddressPattern()); };
    }
    std::string feed(const std::string& packet) {
        testing::internal::CaptureStderr();
        receiver.process_packet(packet.data(), static_cast<int>(packet.size()));
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(OscDecode, NestedBundlesDeliverEveryMessageInOrder) {
    EXPECT_EQ(feed(bundle({message("/1", ""), message("/2", ""), bundle({message("/3", "")})})), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"/1 ''", "/2 ''", "/3 ''"}));
    EXPECT_EQ(raw, (std::vector<std::string>{"/1", "/2", "/3"}));
}

// The error lines are limited to a burst a second for the whole process: the cases that read them run where none was
// printed yet.
TEST_F(OscDecode, UnsupportedTypesAreLeftOut) {
    in_a_fresh_process([&] {
        std::array<char, 256> buffer{};
        osc::OutboundPacketStream p(buffer.data(), buffer.size());
        p << osc::BeginMessage("/t") << osc::int32(-7) << 0.5f << "s" << true << 2.5 << osc::EndMessage;
        EXPECT_EQ(feed(std::string(p.Data(), p.Size())), "+++ OSC error: unsupported type 'd'\n");
        EXPECT_EQ(seen, (std::vector<std::string>{"/t 'ifsTd' 0 1 2 3 i=-7"}));
    });
}

TEST_F(OscDecode, AnAddressAloneHasNoValues) {
    EXPECT_EQ(feed(pad("/only")), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"/only ''"}));
    EXPECT_EQ(raw, (std::vector<std::string>{"/only"}));
}

TEST_F(OscDecode, AMalformedPacketIsOneLineAndReachesNoCallback) {
    in_a_fresh_process([&] {
        EXPECT_EQ(feed("/abcde"), "+++ OSC error: element size must be multiple of four\n");
        EXPECT_EQ(feed(bundle({message("/ok", ""), message("/a", "i")})),
                  "+++ OSC error: arguments exceed message size\n");
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(raw.empty());
    });
}

// A sender's bytes reach the terminal only as text, escaped as the log escapes them: a control or a stray byte
// as \xNN, a backslash as \\, so that a tag of a backslash cannot read as the start of an escape.
TEST_F(OscDecode, SentBytesInErrorLinesAreEscaped) {
    in_a_fresh_process([&] {
        EXPECT_EQ(feed(message("/a", "\x1b")), "+++ OSC error: unknown type tag '\\x1B'\n");
        EXPECT_EQ(feed(message("/a", "\xc3")), "+++ OSC error: unknown type tag '\\xC3'\n");
        EXPECT_EQ(feed(message("/a", "\x7f")), "+++ OSC error: unknown type tag '\\x7F'\n");
        EXPECT_EQ(feed(message("/a", "\\")), "+++ OSC error: unknown type tag '\\\\'\n");
    });
}

TEST(OscErrorLimiter, TwentyLinesASecondThenTheCountLeftOut) {
    ostrel::OscErrorLimiter limiter;
    std::string out;
    for (int i = 0; i < 25; ++i) out += limiter.admit("e" + std::to_string(i), 1000 + i);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20);
    EXPECT_EQ(limiter.admit("late", 1999), "");
    EXPECT_EQ(limiter.admit("next", 2000), "+++ OSC error: 6 further errors not shown\n+++ OSC error: next\n");
    EXPECT_EQ(limiter.flush(), "");
}

// A UDP port held on loopback for the test's duration, without address reuse.
struct HeldPort {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;
    HeldPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~HeldPort() { close(fd); }
};

TEST(OscOpen, FailuresNameTheEndpoint) {
    HeldPort held;
    const std::string p = std::to_string(held.port);
    struct Case {
        std::string host;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {"", "cannot listen on *:" + p + ": "},
        {"127.0.0.1", "cannot listen on 127.0.0.1:" + p + ": "},
        {"bad host!", "cannot listen on bad host!:" + p + ": address does not resolve"},
        {"255.255.255.255", "cannot listen on 255.255.255.255:" + p + ": address does not resolve"},
        {"239.1.2.3", "cannot listen on 239.1.2.3:" + p + ": multicast groups are not supported"},
    };
    for (const auto& c : cases) {
        ostrel::OscReceiver receiver;
        EXPECT_FALSE(receiver.open(held.port, c.host)) << c.host;
        EXPECT_FALSE(receiver.is_listening());
        EXPECT_TRUE(receiver.error().starts_with(c.prefix)) << receiver.error();
        EXPECT_FALSE(receiver.error().ends_with(": ")) << receiver.error();
    }
    ostrel::OscSender sender;
    EXPECT_FALSE(sender.open("bad host!", 9));
    EXPECT_EQ(sender.error(), "cannot send to bad host!:9: address does not resolve");
}

TEST(OscOpen, ASenderReachesAReceiverOnLoopback) {
    int port = 0;
    {
        HeldPort probe;
        port = probe.port;
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> got;
    ostrel::OscReceiver receiver;
    receiver.message_callback = [&](const ostrel::OscMessage& message) {
        std::lock_guard<std::mutex> lock(m);
        got.push_back(message.address);
        cv.notify_all();
    };
    ASSERT_TRUE(receiver.open(port, "127.0.0.1")) << receiver.error();
    EXPECT_TRUE(receiver.error().empty());
    ostrel::OscSender sender;
    ASSERT_TRUE(sender.open("127.0.0.1", port)) << sender.error();
    ostrel::OscMessage message("/x/y", true);
    message.stream << osc::EndMessage << osc::EndBundle;
    sender.send_packet(message.stream.Data(), message.stream.Size());
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got.empty(); }));
    EXPECT_EQ(got[0], "/x/y");
    lock.unlock();
    // Reopening the same receiver on the same port works: close released the socket.
    EXPECT_TRUE(receiver.open(port, "0.0.0.0")) << receiver.error();
    receiver.close();
    EXPECT_FALSE(receiver.is_listening());
}

TEST(OscSenderUnopened, SendingPrintsAnError) {
    in_a_fresh_process([&] {
        ostrel::OscSender sender;
        testing::internal::CaptureStderr();
        sender.send_packet("", 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "+++ OSC error: no transmit socket created\n");
    });
}

}  // namespace
