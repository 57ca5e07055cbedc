// The frame road's OSC step: applies the commands that arrived since the last frame on the main
// thread, with kelvane_mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "app/control/osc_command.h"

// The frame road's side of the queue exchange; its storage is reused frame after frame.
extern std::vector<OscCommand> osc_commands;
// millis() until which the display shows that OSC changed something; 0 at start.
extern int64_t osc_flash_until;

// Takes every queued command and applies it in arrival order: play sets `playing`, a mute command
// mutes an entity anywhere in the world (a handle or path point stands for its transporter), an
// error command is reported. Main thread, kelvane_mutex held.
void apply_osc_commands();
