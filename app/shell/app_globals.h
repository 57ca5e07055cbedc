// Application globals that no other part of the program owns, and the sketch callbacks that frame
// the framework's run: settings() hands the command-line choices to the framework, shutdown() stops
// the media services and saves the remembered state.
#pragma once

// Whether the on-screen info panel and key legend are shown; remembered in the app state.
extern bool show_osd_info;
extern bool show_osd_ops;
// Whether setup has laid the remembered state onto the display and grid settings. Only then does shutdown save
// them back: a run that ends before setup (its window could not be made) keeps what was remembered.
extern bool app_state_applied;
