// Runs the frame road's OSC step every 16 ms under the scene lock over a project, with KelvaneOSC
// listening, so OSC can be driven from outside. Commands on standard input, answers on standard
// output: "pause" / "resume" the frame step, "received" (answers "received" once the receive thread has
// handled every datagram sent to the port before the command), "sync" (the same, then answers "synced" after the
// next step), "state", "entities", "open <project>", "quit". With "--echo" every decoded message is printed too.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control/kelvane_osc.h"
#include "app/control/osc_apply.h"
#include "app/entities/entity.h"
#include "app/entities/generator.h"
#include "app/entities/listener.h"
#include "app/entities/manipulator.h"
#include "app/entities/transporter.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "framework/osc/osc_message.h"
#include "framework/osc/osc_sender.h"
#include "osc/OscOutboundPacketStream.h"
#include "osc/OscReceivedElements.h"

namespace {

std::mutex out_mutex;
std::atomic<bool> paused{false};
std::atomic<bool> quit{false};
std::mutex step_mutex;
std::condition_variable step_done;
uint64_t steps = 0;
uint64_t applied = 0;

void say(const std::string& line) {
    std::lock_guard<std::mutex> lock(out_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The harness's own datagrams, which mark how far the receive thread has come; never handed to the application.
constexpr const char* marker_address = "/harness/marker";
std::atomic<int32_t> marker_seen{0};

void handle_or_mark(const osc::ReceivedMessage& message) {
    if (std::strcmp(message.AddressPattern(), marker_address) != 0) {
        osc_control.handle_message(message);
    } else if (message.ArgumentCount() == 1 && message.ArgumentsBegin()->IsInt32()) {
        marker_seen = static_cast<int32_t>(message.ArgumentsBegin()->AsInt32());
    }
}

// Waits until the receive thread has handled a marker sent after everything sent to the port so far: datagrams
// on the loopback reach the socket in the order they were sent. The marker goes again while it is not seen, in
// case a flood filled the socket's buffer.
void wait_for_the_receiver(int port) {
    static int32_t markers = 0;
    if (!osc_control.is_listening()) return;
    ostrel::OscSender sender;
    if (!sender.open("127.0.0.1", port)) return;
    const int32_t marker = ++markers;
    char buffer[64];
    osc::OutboundPacketStream packet(buffer, sizeof buffer);
    packet << osc::BeginMessage(marker_address) << marker << osc::EndMessage;
    while (marker_seen.load() != marker) {
        sender.send_packet(packet.Data(), packet.Size());
        for (int i = 0; i < 100 && marker_seen.load() != marker; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void frame_loop() {
    while (!quit.load()) {
        if (!paused.load()) {
            auto lock = kelvane_lock_for_draw();
            apply_osc_commands();
            std::lock_guard<std::mutex> counted(step_mutex);
            applied += osc_commands.size();
            ++steps;
        }
        step_done.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

// The mute flag of an entity with a mute switch, else -1.
int mute_of(KelvaneEntity* e) {
    if (auto* g = dynamic_cast<KelvaneGenerator*>(e)) return g->mute;
    if (auto* m = dynamic_cast<KelvaneManipulator*>(e)) return m->mute;
    if (auto* l = dynamic_cast<KelvaneListener*>(e)) return l->mute;
    if (auto* t = dynamic_cast<KelvaneTransporter*>(e)) return t->mute;
    return -1;
}

void print_entities() {
    std::lock_guard<std::mutex> lock(kelvane_mutex);
    std::vector<KelvaneEntity*> world;
    root_room.collect_contained_entities(world);
    for (KelvaneEntity* e : world) {
        say("entity " + std::to_string(e->id) + " " + e->type_name() + " owner " +
            std::to_string(e->owner() ? e->owner()->id : 0) + " mute " + std::to_string(mute_of(e)));
    }
    say("end");
}

void echo(const ostrel::OscMessage& m) {
    std::string line = "message " + m.address + " tags '" + m.type_tags + "' values";
    for (const auto& v : m.values) line += " " + std::to_string(v.type);
    say(line);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool echo_messages = false;
    std::erase_if(args, [&](const std::string& a) { return a == "--echo" ? (echo_messages = true) : false; });
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: osc_harness <port> <project> [host] [--echo]\n");
        return 2;
    }
    const int port = std::stoi(args[0]);
    const std::string host = args.size() > 2 ? args[2] : "127.0.0.1";
    if (!open_project(args[1])) return 1;
    if (echo_messages) osc_control.receiver.message_callback = echo;
    bool listening = osc_control.open(port, host);
    if (listening) {
        // The application's handler goes behind the harness's, before the first datagram can come.
        osc_control.receiver.close();
        osc_control.receiver.raw_callback = handle_or_mark;
        listening = osc_control.receiver.open(port, host);
    }
    say(listening ? "listening" : "not listening");
    std::thread frames(frame_loop);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit") break;
        if (line == "pause") {
            paused = true;
            say("paused");
        } else if (line == "resume") {
            paused = false;
            say("resumed");
        } else if (line == "received") {
            wait_for_the_receiver(port);
            say("received");
        } else if (line == "sync") {
            wait_for_the_receiver(port);
            std::unique_lock<std::mutex> lock(step_mutex);
            const uint64_t target = steps + 2;
            step_done.wait(lock, [&] { return steps >= target; });
            lock.unlock();
            say("synced");
        } else if (line == "state") {
            std::lock_guard<std::mutex> lock(kelvane_mutex);
            std::lock_guard<std::mutex> counted(step_mutex);
            say("playing " + std::to_string(playing) + " applied " + std::to_string(applied) + " flash " +
                std::to_string(osc_flash_until > 0));
        } else if (line == "entities") {
            print_entities();
        } else if (line.rfind("open ", 0) == 0) {
            say(open_project(line.substr(5)) ? "opened" : "not opened");
        }
    }
    quit = true;
    frames.join();
    osc_control.close();
    say("bye");
    return 0;
}
