// OSC remote control of the application. The receive thread parses each message into an
// OscCommand and queues it (at most 1024 wait); the frame road takes the queue once per frame and
// applies it on the main thread under the scene lock. Problems are reported once per distinct text
// until the scene is replaced.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/control/osc_command.h"
#include "framework/osc/osc_receiver.h"

class KelvaneOSC {
public:
    // Commands that wait for the frame road; further ones are dropped without a word.
    static constexpr size_t max_pending = 1024;
    // Distinct problems reported per scene; past it one warning says that more are not shown.
    static constexpr size_t max_reported = 1000;

    ostrel::OscReceiver receiver;
    std::string listen_text;  // host + ":" + port of the last successful open

    KelvaneOSC();
    ~KelvaneOSC();
    KelvaneOSC(const KelvaneOSC&) = delete;
    KelvaneOSC& operator=(const KelvaneOSC&) = delete;

    // Closes, then listens on host:port; false (with a warning) when that fails. Main thread.
    bool open(int port, const std::string& host);
    // Closes the receiver, then empties the queue. Main thread; harmless when never opened.
    void close();
    bool is_listening() const { return receiver.is_listening(); }

    // The receive thread's handler: parse outside the lock, append within the bound.
    void handle_message(const osc::ReceivedMessage& message);
    // Appends one parsed command within the bound (the handler's locked step).
    void enqueue(OscCommand command);
    // Exchanges the queue with `taken` (the frame road's vector, emptied by the caller). Called with
    // kelvane_mutex held: the scene lock is always taken before this one.
    void take_pending(std::vector<OscCommand>& taken);
    // Prints "OSC: " + error + " ( " + address + " )" the first time the text comes up. Main thread.
    void report_error(const std::string& error, const std::string& address);
    // Forgets what was reported, so each problem is reported again for a new scene. Main thread.
    void clear_reported();

private:
    std::mutex mutex_;  // guards pending_
    std::vector<OscCommand> pending_;
    std::set<std::string> reported_;
    bool reported_full_ = false;
};

extern KelvaneOSC osc_control;
