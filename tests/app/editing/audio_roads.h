// Rendering a scene through the audio callback on each road of the audio pass, so a test can show
// that an edit leaves the block roads giving the frame road's samples.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "app/entities/frame_lanes.h"
#include "app/scene/audio_pass.h"
#include "framework/audio/audio_unit.h"
#include "tests/support/audio_unit.h"

namespace editing_test {

struct Road {
    const char* name;
    bool blocks;
    bool wide;
};
inline constexpr Road roads[] = {
    {"block road, 8 lanes", true, true}, {"block road, 4 lanes", true, false}, {"frame road", false, false}};

// Renders through the audio callback in 100-frame buffers; interleaved stereo.
inline std::vector<float> render_audio(size_t frames) {
    constexpr uint32_t buffer = 100;
    kelvane_prepare_audio(buffer);
    const kelvane_test::AudioUnit unit(buffer, 2);
    const ostrel::PAudio& audio = *unit.audio;
    std::vector<float> out;
    for (size_t done = 0; done < frames; done += buffer) {
        audioEvent(audio);
        out.insert(out.end(), audio.output_buffer, audio.output_buffer + 2 * buffer);
    }
    return out;
}

// On each road: `reset` the fixture, `build` the scene, render, `edit`, render on. Every road must
// give the frame road's samples. The roads are left as they were found.
inline void expect_roads_agree(const std::function<void()>& reset, const std::function<void()>& build,
                               const std::function<void()>& edit) {
    const bool blocks = kelvane_block_road;
    const bool wide = kelvane_wide_lanes;
    std::vector<float> renders[std::size(roads)];
    for (size_t r = 0; r < std::size(roads); ++r) {
        SCOPED_TRACE(roads[r].name);
        reset();
        kelvane_block_road = roads[r].blocks;
        kelvane_wide_lanes = roads[r].wide;
        if (roads[r].wide && !kelvane_wide_lanes_available()) continue;
        build();
        renders[r] = render_audio(3000);
        edit();
        const std::vector<float> rest = render_audio(4000);
        renders[r].insert(renders[r].end(), rest.begin(), rest.end());
    }
    kelvane_block_road = blocks;
    kelvane_wide_lanes = wide;
    const std::vector<float>& frames = renders[std::size(roads) - 1];
    for (size_t r = 0; r + 1 < std::size(roads); ++r) {
        if (renders[r].empty()) continue;
        SCOPED_TRACE(roads[r].name);
        ASSERT_EQ(renders[r].size(), frames.size());
        EXPECT_EQ(std::memcmp(renders[r].data(), frames.data(), frames.size() * sizeof(float)), 0);
    }
}

}  // namespace editing_test
