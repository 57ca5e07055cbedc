// The application's start-up: the sketch callback setup() runs it once, in the first step of the frame
// loop, after the window and the audio device exist and before the threaded audio starts.
#pragma once

#include <string>

// Creates the folder with its missing parents unless it is one already; says so once created, warns
// when it cannot be made. Never stops start-up.
void create_resource_folder(const std::string& folder);

// The steps after the visual resources: folders, reverb, output buffers, remembered state, the project
// or the resource folder's library, the scene's storage, the title, MIDI clock, OSC and the benchmark.
void start_scene_and_services();
