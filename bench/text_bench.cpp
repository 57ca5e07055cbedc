// Text measuring beside a bare hb_shape of the same label, and a label drawn again from the draw cache
// beside one shaped afresh every time.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/graphics/pfont.h"
#include "framework/graphics/pfont_data.h"
#include "framework/graphics/pgraphics.h"

namespace {

using namespace ostrel;

// Each benchmark here skips itself with an error when this file cannot be loaded.
const char* const FONT = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf";
const std::string LABEL = "Oscillator 12 (A#4)!";  // 20 characters

// The font is loaded before the loop, so only the measuring is timed.
void BM_TextWidthLabel(benchmark::State& state) {
    PFont font(std::string(FONT), 16.0f);
    if (!font.is_loaded()) return state.SkipWithError("font missing");
    for (auto _ : state) benchmark::DoNotOptimize(font.textWidth(LABEL, 1));
}
BENCHMARK(BM_TextWidthLabel);

void BM_BareHarfBuzzShapeLabel(benchmark::State& state) {
    PFont font(std::string(FONT), 16.0f);
    // The atlas lends its HarfBuzz font for the bare shaping; the argument 1 matches the one given
    // to textWidth above. A null atlas is treated as a missing font.
    PFont::Atlas* atlas = font.atlas_for(1);
    if (atlas == nullptr) return state.SkipWithError("font missing");
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        // After hb_shape the buffer holds glyphs instead of text, so it must be emptied before the
        // label is added again. This also resets the script, language and direction, which is why
        // they are guessed in every pass.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, LABEL.c_str(), -1, 0, -1);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(atlas->hb_font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    }
    hb_buffer_destroy(buffer);
}
BENCHMARK(BM_BareHarfBuzzShapeLabel);

void label_draws(benchmark::State& state, bool cached) {
    PFont font(std::string(FONT), 16.0f);
    if (!font.is_loaded()) return state.SkipWithError("font missing");
    PGraphics graphics(true);
    graphics.model_matrix = glm::mat4(1.0f);
    for (auto _ : state) {
        // Emptying the cache before each draw forces the label to be shaped anew, and the emptying
        // itself is part of the measured time. In the cached run, the first draw can fill the
        // cache for the later ones.
        if (!cached) {
            font.clear_draw_cache();
        }
        font.draw(&graphics, LABEL, 10.0f, 20.0f, 0.0f);
    }
}

void BM_LabelDrawCached(benchmark::State& state) { label_draws(state, true); }
void BM_LabelDrawUncached(benchmark::State& state) { label_draws(state, false); }
BENCHMARK(BM_LabelDrawCached);
BENCHMARK(BM_LabelDrawUncached);

}  // namespace
