// Sends one OscMessage begun for "/x/y" (closed, without arguments) to 127.0.0.1:<port>, so an
// outside OSC dump can show what goes on the wire.
#include <cstdio>
#include <string>

#include "framework/osc/osc_message.h"
#include "framework/osc/osc_sender.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    ostrel::OscSender sender;
    if (!sender.open("127.0.0.1", std::stoi(argv[1]))) {
        std::fprintf(stderr, "%s\n", sender.error().c_str());
        return 1;
    }
    ostrel::OscMessage message("/x/y", true);
    message.stream << osc::EndMessage << osc::EndBundle;
    sender.send_packet(message.stream.Data(), message.stream.Size());
    return 0;
}
