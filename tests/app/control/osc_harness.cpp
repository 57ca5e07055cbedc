// Runs the frame road's OSC step every 16 ms under the scene lock over a project, with KelvaneOSC
// listening, so OSC can be driven from outside. Commands on standard input, answers on standard
// output: "pause" / "resume" the frame step, "sync" (answers "synced" after the next step),
// "state", "entities", "open <project>", "quit". With "--echo" every decoded message is printed too.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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
    say(osc_control.open(port, host) ? "listening" : "not listening");
    std::thread frames(frame_loop);
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit") break;
        if (line == "pause") {
            paused = true;
            say("paused");
        } else if (line == "resume") {
            paused = false;
            say("resumed");
        } else if (line == "sync") {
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
