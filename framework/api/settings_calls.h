// The sketch's settings calls: the main graphics' size and renderer, profiles and hints, offscreen graphics,
// fullscreen and cursor control, and the audio unit description with its start, stop and getters.
#pragma once

#include <cstdint>
#include <string>

#include "framework/graphics/graphics_constants.h"

namespace ostrel {

class PGraphics;
class PImage;
class PAudio;
struct AudioUnitInfo;

// Renderer ids of `size` and `createGraphics`; ids above 184 are custom.
enum Renderer : int32_t {
    RENDERER_DEFAULT = -1,
    RENDERER_PROFILE_3D = 176,
    RENDERER_PROFILE_2D = 177,
    PDF = 178,
    OBJ = 179,
    RENDERER_OPENGL_3_3 = 180,
    RENDERER_OPENGL_2_0 = 181,
    RENDERER_OPENGL_ES_3_0 = 182,
    RENDERER_OPENGL_ES_2_0 = 183,
    RENDERER_SDL_2D = 184,
};

enum Profile : int { PROFILE_2D = 0, PROFILE_3D = 1, HEADLESS = 2 };

// Declares the main graphics in `settings()` and switches graphics on; -1 for a side means the display's size.
void size(int width, int height, int renderer = RENDERER_DEFAULT);
// HEADLESS in `settings()` switches graphics and events off; 0 and 1 apply a rendering profile to `g`.
void profile(int profile);
void profile(int profile, PGraphics* graphics);
// Passes a rendering hint to every subsystem and to `g`.
void hint(uint16_t code);

// Offscreen graphics of the main graphics' kind; the caller owns the result. Null without a graphics
// subsystem, for a side of 0 or less, and for PDF and OBJ without a file name.
PGraphics* createGraphics(int width, int height, int renderer = RENDERER_DEFAULT);
PGraphics* createGraphics(int width, int height, PixelFormat format);
// With a file name: OBJ makes an exporter writing to that file; PDF is not part of this framework.
PGraphics* createGraphics(int width, int height, int renderer, const std::string& filename);
// The OBJ exporter's constructor; null leaves the exporter out.
extern PGraphics* (*obj_graphics_factory)(const std::string& filename, float width, float height);

void fullScreen(int width, int height, int display = -1);
void windowed();

void cursor();
void cursor(int kind);
// A colour cursor from the image with its hot spot at (x, y), scaled down by density; visibility unchanged.
void cursor(const PImage* image, int x, int y, float density);
void noCursor();
// Cuts the main window to the alpha of mask (needs `shaped_window` in the settings); null resets the shape.
void window_shape(PImage* mask, bool auto_scale);

// Audio unit description for start-up, written in `settings()`. Channel counts must lie in -1..127.
void audio(int input_channels, int output_channels, int sample_rate, int buffer_size, int input_device_id,
           int output_device_id, bool threaded = true);
void audio(int input_channels, int output_channels, int sample_rate, int buffer_size,
           const std::string& input_device_name, const std::string& output_device_name, bool threaded = true);
void audio(const AudioUnitInfo& info);
// A further unit once the audio subsystem exists; null before or without it. The caller owns the result.
PAudio* createAudio(const AudioUnitInfo* info);
// Resume or pause a unit; null means the main unit.
void audio_start(PAudio* unit = nullptr);
void audio_stop(PAudio* unit = nullptr);
// The main unit's settled values; 0 without one.
int get_audio_sample_rate();
int get_audio_input_channels();
int get_audio_output_channels();
int get_audio_buffer_size();

}  // namespace ostrel
