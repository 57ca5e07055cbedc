// The camera capture stub: every operation is neutral; opening a camera warns once per process.
#include "framework/graphics/capture.h"

#include "framework/console/console.h"

namespace ostrel {

// Empty, but it has to be defined ahead of the constructors and the destructor: `make_unique` and
// the deletion done by `unique_ptr` both need a complete type, and the header only declares this
// one.
struct Capture::Implementation {};

namespace {

// One flag for every capture object and operation.
OnceFlag stub_warning_flag;

// The flag is tested before any output, so the four lines appear together or not at all.
void print_warning() {
    if (!stub_warning_flag.first()) return;
    warning("'print_warning' :: ", "Capture is disabled. this might be intentional.");
    warning("    to enable camera capture, configure the build with the option ENABLE_CAPTURE=ON");
    warning("    ( e.g. cmake -DENABLE_CAPTURE=ON ) and rebuild.");
    warning("    ( Capture additionally requires the SDL3 backend )");
}

}  // namespace

// The other constructors delegate here and drop their arguments, so each new object passes through
// this one warning call whichever form the sketch uses.
Capture::Capture() : implementation(std::make_unique<Implementation>()) { print_warning(); }

Capture::Capture(const std::string&) : Capture() {}

Capture::Capture(int, int) : Capture() {}

Capture::Capture(int, int, float) : Capture() {}

Capture::Capture(int, int, const std::string&) : Capture() {}

Capture::Capture(int, int, const std::string&, float) : Capture() {}

Capture::Capture(const CameraCapability&) : Capture() {}

// Defaulted here, not in the header, because destroying the `unique_ptr` member needs the complete
// `Implementation`.
Capture::~Capture() = default;

void Capture::construct_common(int, int, const std::string&, float) {
    implementation = std::make_unique<Implementation>();
    print_warning();
}

bool Capture::try_open() { return false; }

// False tells the caller that no camera was opened; the requested size, device and rate are
// ignored.
bool Capture::init(int, int, const std::string&, float) {
    print_warning();
    return false;
}

bool Capture::init(const CameraCapability&) {
    print_warning();
    return false;
}

bool Capture::available() { return false; }

// False means no new frame. The pointer is never touched, so null is accepted.
bool Capture::read(PGraphics*) { return false; }

void Capture::start() {}

void Capture::stop() {}

bool Capture::isCapturing() const { return false; }

float Capture::frameRate() const { return 0.0f; }

void Capture::frameRate(float) {}

std::string Capture::name() const { return {}; }

void Capture::set_listener(CaptureListener*) {}

// Static, so it can run before a capture object exists and may be the call that prints the
// warning.
std::vector<std::string> Capture::list() {
    print_warning();
    return {};
}

std::vector<CameraCapability> Capture::getCapabilities(const std::string&) { return {}; }

void Capture::list_capabilities(const std::string&) {}

void Capture::update_all() {}

void Capture::handle_device_event(DeviceEventType, unsigned int) {}

void Capture::flush_pending_opens() {}

}  // namespace ostrel
