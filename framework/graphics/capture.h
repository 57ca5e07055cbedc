// Camera capture. Compiled out in this system: a stub image that keeps the whole interface, so sketches and
// the frame loop build and run unchanged. Operations answer neutral values; opening a camera warns once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/pimage.h"

namespace ostrel {

class Capture;
class PGraphics;

// A camera format description.
struct CameraCapability {
    std::string device;
    int width = 0;
    int height = 0;
    float frame_rate = 0.0f;
};

// Receiver of capture notifications.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    virtual void captureEvent(Capture& capture) = 0;
};

class Capture : public PImage {
public:
    // SDL's camera device events, in its order.
    enum DeviceEventType : int {
        DEVICE_ADDED = 0,
        DEVICE_REMOVED = 1,
        DEVICE_APPROVED = 2,
        DEVICE_DENIED = 3,
    };

    Capture();
    explicit Capture(const std::string& device);
    Capture(int width, int height);
    Capture(int width, int height, float frame_rate);
    Capture(int width, int height, const std::string& device);
    Capture(int width, int height, const std::string& device, float frame_rate);
    explicit Capture(const CameraCapability& capability);
    ~Capture() override;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    void construct_common(int width, int height, const std::string& device, float frame_rate);
    bool try_open();
    using PImage::init;
    bool init(int width, int height, const std::string& device, float frame_rate);
    bool init(const CameraCapability& capability);
    bool available();
    // Copies the latest frame into the image.
    bool read(PGraphics* graphics);
    void start();
    void stop();
    bool isCapturing() const;
    float frameRate() const;
    void frameRate(float rate);
    std::string name() const;
    void set_listener(CaptureListener* listener);

    // Camera devices by name.
    static std::vector<std::string> list();
    static std::vector<CameraCapability> getCapabilities(const std::string& device);
    static void list_capabilities(const std::string& device);

    // Frame-loop hooks: once per frame before draw(), per camera device event, at the end of start-up.
    static void update_all();
    static void handle_device_event(DeviceEventType type, unsigned int device_id);
    static void flush_pending_opens();

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation;
};

}  // namespace ostrel
