/*
 * Defines the settings record, the exported globals with their starting values, the run flags, the
 * frame interval and the list of sketch threads. Settings are written through
 * `OptionalSetting::operator()` until the record is locked, and readers supply the default for
 * what was left unset. At shutdown the running flag should turn false before `join_threads`,
 * because joining waits for functions that may be polling it.
 */
#include "framework/runtime/settings.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/console/console.h"

namespace ostrel {

template <typename T>
void OptionalSetting<T>::operator()(T v) {
    if (owner_->locked) {
        warning("OstrelSettings: '", name_, "' cannot be changed after initialization :: call ignored.");
        return;
    }
    value = v;
    is_set = true;
}

// The setter's body is in this file, so each value type used by a setting needs its instantiation
// here or linking fails.
template class OptionalSetting<bool>;
template class OptionalSetting<int>;
template class OptionalSetting<double>;

OstrelSettings config;

float width = 1024;
float height = 768;
int display_width = -1;
int display_height = -1;
int renderer = -1;
PGraphics* g = nullptr;
float frameRate = 60;
int frameCount = 0;
float mouseX = 0;
float mouseY = 0;
float pmouseX = 0;
float pmouseY = 0;
int mouseButton = -1;
bool isMousePressed = false;
int key = 0;
int keyCode = 0;
int keyModifiers = 0;
bool isKeyPressed = false;
PAudio* audio_device = nullptr;
uint32_t* pixels = nullptr;
size_t pixels_length = 0;
bool request_shutdown = false;
bool use_esc_key_to_quit = true;
int depth_buffer_depth = 24;
int stencil_buffer_depth = 8;
bool double_buffered = true;
bool print_console_info_during_initialization = true;
bool initialize_client_side_subsystems_deferred = true;

namespace {

// Atomic because sketch threads poll it. The release store pairs with the acquire load: a thread
// that reads the new value also sees what was written before it.
std::atomic<bool> loop_running{true};
bool initialized = false;
double target_frame_interval = 1.0 / 60.0;

// Function-local statics are built on first use, so `thread` works even when called during static
// initialization elsewhere.
std::mutex& threads_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::thread>& started_threads() {
    static std::vector<std::thread> threads;
    return threads;
}

}  // namespace

WindowConfig build_window_config() { return build_window_config(config); }

// Fields not assigned here keep the defaults of `WindowConfig`; `hidden`, for one, stays true.
WindowConfig build_window_config(const OstrelSettings& settings) {
    WindowConfig window;
    window.fullscreen = settings.fullscreen.value_or(false);
    window.borderless = settings.borderless.value_or(false);
    window.resizable = settings.resizable.value_or(false);
    window.high_pixel_density = settings.high_pixel_density.value_or(settings_default::high_pixel_density);
    window.always_on_top = settings.always_on_top.value_or(false);
    window.transparent = settings.shaped_window.value_or(false);
    return window;
}

bool is_initialized() { return initialized; }
bool ostrel_is_running() { return loop_running.load(std::memory_order_acquire); }
void set_initialized(bool value) { initialized = value; }
void set_running(bool value) { loop_running.store(value, std::memory_order_release); }

double frame_duration() { return target_frame_interval; }
void set_frame_rate(float fps) {
    // A rate of 0 would make no frame due again, a negative or NaN one would busy-spin the loop.
    if (!std::isfinite(fps) || fps <= 0.0f) {
        warning("'set_frame_rate' :: frame rate must be a finite number above 0 ( got '", fps,
                "' ). keeping the current rate.");
        return;
    }
    // 50 frames per second gives an interval of 0.02 s.
    target_frame_interval = 1.0 / static_cast<double>(fps);
}

void thread(void (*function)()) {
    std::thread started(function);
    std::lock_guard<std::mutex> lock(threads_mutex());
    started_threads().push_back(std::move(started));
}

size_t join_threads() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(threads_mutex());
        // Taking the list out under the lock lets the joins run without it, so a thread that calls
        // `thread` while being waited for cannot deadlock. Its new handle lands in the emptied
        // list and waits for the next call.
        threads.swap(started_threads());
    }
    size_t joined = 0;
    for (std::thread& t : threads) {
        // A thread cannot join itself. If one of three running sketch threads calls this, the
        // other two are joined and the result is 2.
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) {
            t.join();
            ++joined;
        } else if (t.joinable()) {
            // Destroying a joinable handle would call `std::terminate`, so the caller's own is
            // detached, uncounted.
            t.detach();
        }
    }
    return joined;
}

void pin_thread_to_core(int) {}

}  // namespace ostrel
