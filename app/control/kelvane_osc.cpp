/*
 * Hands OSC commands from the receive thread to the main thread through one mutex-guarded vector.
 * The receiver's callback parses a message and appends the result, and take_pending swaps the
 * whole vector out, so the lock is held only briefly. The set of reported texts has no lock, which
 * is why only the main thread may use it.
 */
#include "app/control/kelvane_osc.h"

#include <utility>

#include "framework/console/console.h"

KelvaneOSC osc_control;

KelvaneOSC::KelvaneOSC() = default;

KelvaneOSC::~KelvaneOSC() { close(); }

bool KelvaneOSC::open(int port, const std::string& host) {
    close();
    // Set before the receiver opens, so that the first message already finds its handler.
    receiver.raw_callback = [this](const osc::ReceivedMessage& message) { handle_message(message); };
    if (!receiver.open(port, host)) {
        ostrel::warning("OSC: ", receiver.error(), ". running without OSC.");
        return false;
    }
    listen_text = host + ":" + std::to_string(port);
    ostrel::console("OSC listening on ", listen_text);
    return true;
}

void KelvaneOSC::close() {
    receiver.close();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

void KelvaneOSC::handle_message(const osc::ReceivedMessage& message) { enqueue(parse_osc_command(message)); }

void KelvaneOSC::enqueue(OscCommand command) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.size() < max_pending) pending_.push_back(std::move(command));
}

void KelvaneOSC::take_pending(std::vector<OscCommand>& taken) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.swap(taken);
}

void KelvaneOSC::report_error(const std::string& error, const std::string& address) {
    std::string text = error + " ( " + address + " )";
    if (reported_.contains(text)) return;
    if (reported_.size() >= max_reported) {
        // The flag keeps this closing warning to one until clear_reported resets it.
        if (!reported_full_) ostrel::warning("OSC: further OSC errors not shown until the scene is replaced.");
        reported_full_ = true;
        return;
    }
    // The address is as the sender wrote it: the log escapes it.
    ostrel::warning("OSC: ", text);
    // Moved from last, because the warning still reads the text.
    reported_.insert(std::move(text));
}

void KelvaneOSC::clear_reported() {
    reported_.clear();
    reported_full_ = false;
}
