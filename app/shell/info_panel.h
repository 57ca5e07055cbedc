// The info panel, the left column of the on-screen display: its lines as texts, worked out from
// the program state each frame, and the geometry of its level meter and text cursor. Drawing puts
// every line's box down in the backdrop pass and the texts, bars and cursor in the text pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/osd_text.h"

// What the panel shows that does not sit in the editing and frame globals: the clocks, the recorder
// and OSC control, whose owner fills its part.
struct InfoPanelInputs {
    // Steady clock in milliseconds: the underrun detector's time base.
    int64_t steady_ms = 0;
    // ostrel::millis(): the OSC flash's time base.
    int64_t millis = 0;
    bool recording = false;
    uint64_t frames_recorded = 0;
    uint32_t record_sample_rate = 0;
    // While OSC control listens: its address (host, a colon and the port) and the end of the flash
    // after an applied command.
    bool osc_listening = false;
    std::string osc_address;
    int64_t osc_flash_until = 0;
    // Characters a row holds before the legend or the window's edge: longer notices go on over more rows,
    // so that none runs into the legend. 0: notices stay on one row.
    int row_characters = 0;
};

// The meter's label ("SCOPE" padded to 8 characters and a blank) and the blanks its bars sit over;
// drawing measures both.
inline const std::string scope_label = "SCOPE    ";
inline const std::string scope_blanks = std::string(24, ' ');

// The clocks, the recorder and the OSC receiver as they are now.
InfoPanelInputs current_info_panel_inputs();

// A row: the name padded to 8 characters, a blank and the value; the padded name alone without a
// value.
std::string info_row_text(const std::string& name, const std::string& value);
// "ON " and the recorded time as hh:mm:ss (the hours grow past two digits).
std::string recorded_time_text(uint64_t frames, uint32_t sample_rate);

// The panel from the header "INFO" down. The CLUSTER and OSC rows are left out while hidden, so the
// lines after them move up. Values, notices and parameter rows are shown escaped; while the row's width is
// known, the project's and rooms' names and parameter rows not being typed are shortened to fit. A notice
// too long for a row goes on over continuation rows, one indent further in, broken at blanks with the last
// row filled first. May end a typed-value entry whose target changed (active_text_field).
std::vector<OsdLine> info_panel_lines(const InfoPanelInputs& inputs);

// Meter bars over the two meter lines, the first with its baseline at y0: one per value, centred
// in the 24 blanks after the label (w_label and w_bars are those texts' widths), at most 38 high.
std::vector<OsdRect> scope_bar_rects(const std::vector<float>& bars, float x, float y0, float w_label, float w_bars,
                                     float ascent, float descent);
// The parameter cursor blinks: 30 frames on, 30 off. It is never drawn in the backdrop pass.
bool parameter_cursor_visible(int frame_count, bool backdrop_pass);
