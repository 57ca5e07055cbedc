// The SDL entry points behind the platform layer that tests replace with fakes: displays and their modes,
// the main window's fullscreen state, size, pixel density and shape, the OpenGL swap interval and entry-point
// lookup, the SDL 2D back end's window, renderer and presentation, and native file dialogs. Everything else in
// the layer calls SDL directly, because it runs here for real (under Xvfb, or without a display at all).
#pragma once

#include <SDL3/SDL.h>

namespace ostrel::backend {

struct SdlCalls {
    SDL_DisplayID (*GetPrimaryDisplay)() = SDL_GetPrimaryDisplay;
    SDL_DisplayID* (*GetDisplays)(int* count) = SDL_GetDisplays;
    const char* (*GetDisplayName)(SDL_DisplayID) = SDL_GetDisplayName;
    const SDL_DisplayMode* (*GetCurrentDisplayMode)(SDL_DisplayID) = SDL_GetCurrentDisplayMode;
    SDL_DisplayMode** (*GetFullscreenDisplayModes)(SDL_DisplayID, int* count) = SDL_GetFullscreenDisplayModes;

    SDL_WindowFlags (*GetWindowFlags)(SDL_Window*) = SDL_GetWindowFlags;
    bool (*SetWindowFullscreen)(SDL_Window*, bool) = SDL_SetWindowFullscreen;
    bool (*SetWindowFullscreenMode)(SDL_Window*, const SDL_DisplayMode*) = SDL_SetWindowFullscreenMode;
    bool (*SetWindowSize)(SDL_Window*, int, int) = SDL_SetWindowSize;
    bool (*GetWindowSize)(SDL_Window*, int*, int*) = SDL_GetWindowSize;
    bool (*GetWindowSizeInPixels)(SDL_Window*, int*, int*) = SDL_GetWindowSizeInPixels;
    float (*GetWindowPixelDensity)(SDL_Window*) = SDL_GetWindowPixelDensity;
    SDL_DisplayID (*GetDisplayForWindow)(SDL_Window*) = SDL_GetDisplayForWindow;
    SDL_WindowID (*GetWindowID)(SDL_Window*) = SDL_GetWindowID;
    bool (*SetWindowShape)(SDL_Window*, SDL_Surface*) = SDL_SetWindowShape;
    bool (*BlitSurfaceScaled)(SDL_Surface*, const SDL_Rect*, SDL_Surface*, const SDL_Rect*,
                              SDL_ScaleMode) = SDL_BlitSurfaceScaled;

    bool (*CreateWindowAndRenderer)(const char*, int, int, SDL_WindowFlags, SDL_Window**,
                                    SDL_Renderer**) = SDL_CreateWindowAndRenderer;
    bool (*GetRenderOutputSize)(SDL_Renderer*, int*, int*) = SDL_GetRenderOutputSize;
    bool (*SetRenderLogicalPresentation)(SDL_Renderer*, int, int,
                                         SDL_RendererLogicalPresentation) = SDL_SetRenderLogicalPresentation;
    bool (*SetRenderScale)(SDL_Renderer*, float, float) = SDL_SetRenderScale;

    bool (*GL_SetSwapInterval)(int) = SDL_GL_SetSwapInterval;
    SDL_FunctionPointer (*GL_GetProcAddress)(const char*) = SDL_GL_GetProcAddress;

    void (*ShowFileDialogWithProperties)(SDL_FileDialogType, SDL_DialogFileCallback, void*,
                                         SDL_PropertiesID) = SDL_ShowFileDialogWithProperties;
};

// The calls in use; tests assign fakes to single members and `reset_sdl_calls` restores SDL's.
SdlCalls& sdl_calls();
void reset_sdl_calls();

}  // namespace ostrel::backend
