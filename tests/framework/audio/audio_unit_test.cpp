/*
 * Checks the sample blocks of an audio unit without opening a device: when a block exists, what
 * survives a resize, and how samples move between channel layouts. Units come from one helper that
 * fills a description and allocates straight away. Tests write samples through the unit's raw
 * buffer pointers and compare the vectors that own the storage. Blocks are interleaved, so their
 * size is frames times channels.
 */
#include "framework/audio/audio_unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ostrel {
namespace {

std::unique_ptr<PAudio> make_unit(int8_t in, int8_t out, uint32_t frames) {
    AudioUnitInfo info;
    info.input_channels = in;
    info.output_channels = out;
    info.buffer_size = frames;
    auto unit = std::make_unique<PAudio>(&info);
    unit->allocate_buffers();
    return unit;
}

TEST(AudioUnit, InitialDescriptionAsksTheDevicesForEverything) {
    // The rate and block size are unsigned, so -1 is stored there as 0xFFFFFFFF.
    EXPECT_EQ(audio_unit_info.sample_rate, 0xFFFFFFFFu);
    EXPECT_EQ(audio_unit_info.buffer_size, 0xFFFFFFFFu);
    EXPECT_EQ(audio_unit_info.input_channels, -1);
    EXPECT_EQ(audio_unit_info.output_channels, -1);
    EXPECT_EQ(audio_unit_info.unique_id, -4);
    EXPECT_EQ(audio_unit_info.input_device_id, -1);
    EXPECT_EQ(audio_unit_info.output_device_id, -1);
    EXPECT_TRUE(audio_unit_info.threaded);
    EXPECT_EQ(audio_unit_info.input_buffer, nullptr);
    EXPECT_EQ(audio_unit_info.output_buffer, nullptr);
}

TEST(AudioUnit, BlocksWithoutChannelsOrFramesStayNull) {
    EXPECT_EQ(make_unit(0, 2, 64)->input_buffer, nullptr);
    EXPECT_EQ(make_unit(-1, 2, 64)->input_buffer, nullptr);
    auto empty = make_unit(2, 2, 0);
    EXPECT_EQ(empty->input_buffer, nullptr);
    EXPECT_EQ(empty->output_buffer, nullptr);
    // 64 frames * 2 channels = 128 samples.
    EXPECT_EQ(make_unit(1, 2, 64)->output_samples.size(), 128u);
}

TEST(AudioUnit, ReallocationKeepsSamplesAndZeroesTheTail) {
    auto unit = make_unit(1, 1, 2);
    unit->output_buffer[0] = 0.5f;
    unit->output_buffer[1] = 0.25f;
    // Growing from 2 to 4 mono frames keeps the two written samples and fills the other two with
    // zeros; shrinking to 1 below keeps the first.
    unit->buffer_size = 4;
    unit->allocate_buffers();
    EXPECT_EQ(unit->output_samples, (std::vector<float>{0.5f, 0.25f, 0.0f, 0.0f}));
    unit->buffer_size = 1;
    unit->allocate_buffers();
    EXPECT_EQ(unit->output_samples, (std::vector<float>{0.5f}));
    // Resizing can move the vector's storage, so the raw pointer has to be set again with each
    // allocation.
    EXPECT_EQ(unit->output_buffer, unit->output_samples.data());
}

TEST(AudioUnit, CopyInputToOutputMapsChannels) {
    struct Case {
        int8_t in, out;
        std::vector<float> input, expected;
    };
    // Each row holds 4 frames. An output channel with no matching input becomes 0, and an input
    // channel with no matching output is dropped.
    const Case cases[] = {
        {1, 2, {1, 2, 3, 4}, {1, 0, 2, 0, 3, 0, 4, 0}},  // mono into stereo: left only
        {2, 1, {1, 9, 2, 9, 3, 9, 4, 9}, {1, 2, 3, 4}},  // stereo into mono: left kept
        {2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        auto unit = make_unit(c.in, c.out, 4);
        std::copy(c.input.begin(), c.input.end(), unit->input_buffer);
        unit->copy_input_buffer_to_output_buffer();
        EXPECT_EQ(unit->output_samples, c.expected) << int(c.in) << " -> " << int(c.out);
    }
}

TEST(AudioUnit, CopyWithoutABlockChangesNothing) {
    auto unit = make_unit(0, 2, 4);
    // The marker shows that a missing input block leaves the output as it was, rather than
    // silencing it.
    unit->output_buffer[0] = 7.0f;
    unit->copy_input_buffer_to_output_buffer();
    EXPECT_EQ(unit->output_buffer[0], 7.0f);
}

TEST(AudioUnit, MergeAndSplitAreInverseAndIgnoreBadArguments) {
    const std::vector<float> left{1, 2, 3}, right{-1, -2, -3};
    std::vector<float> mixed(6, 0.0f), l(3, 0.0f), r(3, 0.0f);
    merge_interleaved_stereo(left.data(), right.data(), mixed.data(), 3);
    EXPECT_EQ(mixed, (std::vector<float>{1, -1, 2, -2, 3, -3}));
    split_interleaved_stereo(l.data(), r.data(), mixed.data(), 3);
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);

    // A null source or a count of 0 must write nothing, so the 5.0 fill has to survive both merge
    // calls. The split with a null right side has no result to compare; it only has to return.
    std::vector<float> untouched(6, 5.0f);
    merge_interleaved_stereo(nullptr, right.data(), untouched.data(), 3);
    merge_interleaved_stereo(left.data(), right.data(), untouched.data(), 0);
    split_interleaved_stereo(l.data(), nullptr, mixed.data(), 3);
    EXPECT_EQ(untouched, std::vector<float>(6, 5.0f));
}

}  // namespace
}  // namespace ostrel
