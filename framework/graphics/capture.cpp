// The camera capture stub.
#include "framework/graphics/capture.h"

namespace ostrel {

struct Capture::Implementation {};

Capture::Capture() {}

Capture::Capture(const std::string&) {}

Capture::Capture(int, int) {}

Capture::Capture(int, int, float) {}

Capture::Capture(int, int, const std::string&) {}

Capture::Capture(int, int, const std::string&, float) {}

Capture::Capture(const CameraCapability&) {}

Capture::~Capture() = default;

void Capture::construct_common(int, int, const std::string&, float) {}

bool Capture::try_open() { return false; }

bool Capture::init(int, int, const std::string&, float) { return false; }

bool Capture::init(const CameraCapability&) { return false; }

bool Capture::available() { return false; }

bool Capture::read(PGraphics*) { return false; }

void Capture::start() {}

void Capture::stop() {}

bool Capture::isCapturing() const { return false; }

float Capture::frameRate() const { return 0.0f; }

void Capture::frameRate(float) {}

std::string Capture::name() const { return {}; }

void Capture::set_listener(CaptureListener*) {}

std::vector<std::string> Capture::list() { return {}; }

std::vector<CameraCapability> Capture::getCapabilities(const std::string&) { return {}; }

void Capture::list_capabilities(const std::string&) {}

void Capture::update_all() {}

void Capture::handle_device_event(DeviceEventType, unsigned int) {}

void Capture::flush_pending_opens() {}

}  // namespace ostrel
