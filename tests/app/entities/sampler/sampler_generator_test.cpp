/*
 * Exercises the sampler generator mostly on synthetic ramps, reading the player's position,
 * section points and flags rather than judging sound. make() installs a ramp through
 * replace_sample(), and run() steps the voice while holding a trigger state, so that fades and
 * note ends can be pinned to the exact frame. At 48 kHz the 5 ms switching fade is 240 frames and
 * the 2 ms edge fade is 96. The library hooks and the warning output are shared by the whole
 * process, so the tests that set them reset them when done.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "app/entities/generator_sampler.h"
#include "app/shell/display_text.h"
#include "framework/audio/sample_loading.h"
#include "framework/console/console.h"
#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

namespace {

constexpr float rate = 48000;
using Player = ostrel::SamplerT<float>;

// A player over frames 0, 1, 2, ... scaled by `scale`, sharing a buffer the caller may drop.
std::unique_ptr<Player> ramp_player(int32_t frames, float scale = 1.0f / 65536) {
    std::shared_ptr<float[]> b(new float[static_cast<size_t>(frames)]);
    // With the default scale values stay below 1 up to 65536 frames. Longer ramps rise above that,
    // which does not matter to the tests using them, as they read state and not output.
    for (int32_t i = 0; i < frames; ++i) b[i] = static_cast<float>(i) * scale;
    auto p = std::make_unique<Player>(std::move(b), frames, rate);
    p->name = "ramp";
    return p;
}

std::unique_ptr<KelvaneGeneratorSampler> make(int32_t frames, int32_t playback = CONTINUOUS) {
    auto g = std::make_unique<KelvaneGeneratorSampler>(nullptr, "", rate);
    // Set before the sample is installed, because replace_sample() starts the player according to
    // the mode: a CONTINUOUS voice loops at once, a TRIGGERED one waits for a trigger.
    g->playback = playback;
    g->replace_sample(ramp_player(frames));
    return g;
}

// Processes n frames with the trigger count held; the last output.
float run(KelvaneGeneratorSampler& g, int n, int trigger = -1) {
    for (int i = 0; i < n; ++i) {
        // The default of -1 leaves the trigger fields as they are. 0 releases and 1 holds; a note
        // starts when the count rises, so holding 1 over many frames does not retrigger.
        if (trigger >= 0) {
            g.trigger_count = trigger;
            g.trigger_mask = trigger > 0 ? 1 : 0;
        }
        g.process();
    }
    return g.output();
}

// The returned reference points into the list, whose entries act on the generator they came from.
// If the name is missing the test is marked failed and the first entry is returned, so the list
// must not be empty.
TweakParameter& find(std::vector<TweakParameter>& list, const std::string& name) {
    for (TweakParameter& p : list) {
        if (p.name == name) return p;
    }
    ADD_FAILURE() << "no parameter " << name;
    return list.front();
}

// Flattens the complete stored state into one string, so two generators can be compared without
// naming their fields.
std::string text_of(const KelvaneGeneratorSampler& g) {
    ostrel::JSONObject o;
    g.serialize(o);
    std::string s;
    ostrel::write_json_object(s, o, 0, 0);
    return s;
}

TEST(SamplerGenerator, NewGeneratorLoopsTheWholeSampleAtItsSettings) {
    auto g = make(1000);
    const Player& p = *g->sampler;
    EXPECT_EQ(g->sample_name, "ramp");
    EXPECT_FLOAT_EQ(p.amplitude, 0.7f);
    EXPECT_EQ(p.interpolation, 1);
    EXPECT_TRUE(p.playing);
    EXPECT_TRUE(p.looping);
    EXPECT_TRUE(g->voice_playing);
    ASSERT_EQ(p.listeners.size(), 1u);
    // The list holds base-class pointers, so the generator is converted to that type before the
    // addresses are compared.
    EXPECT_EQ(p.listeners[0], static_cast<ostrel::SamplerListener*>(g.get()));

    auto t = make(1000, TRIGGERED);
    EXPECT_FALSE(t->sampler->playing);
    EXPECT_FALSE(t->voice_playing);
    // Without a trigger the voice gives exact zero, not just a low level.
    EXPECT_EQ(run(*t, 100, 0), 0.0f);
}

TEST(SamplerGenerator, SectionPointsAndEdgeFades) {
    struct Case {
        int32_t frames;
        float in, out;
        int32_t in_point, out_point, edge_fade;
    };
    const Case cases[] = {
        {48001, 0.0f, 1.0f, 0, 48000, 0},        // the whole sample: no fades
        {48001, 0.25f, 1.0f, 12000, 48000, 96},  // 2 ms fades at 48 kHz
        {48001, 0.0f, 0.5f, 0, 24000, 96},
        {1, 0.25f, 0.5f, 0, 0, 0},  // shorter than 2 frames: points untouched
    };
    for (const Case& c : cases) {
        auto g = make(c.frames);
        // Points are fractions of the last frame index: with 48001 frames, 0.25 of 48000 gives
        // 12000. The out point is set first so that the in point is limited by the final section
        // end. An end moved away from the sample's edge brings in fades of 0.002 * 48000 = 96
        // frames.
        g->set_out(c.out);
        g->set_in(c.in);
        EXPECT_EQ(g->sampler->in_point, c.in_point) << c.in;
        EXPECT_EQ(g->sampler->out_point, c.out_point) << c.out;
        EXPECT_EQ(g->sampler->edge_fade, c.edge_fade) << c.in << " " << c.out;
    }
}

TEST(SamplerGenerator, LoopCrossfadeIsAtMostAQuarterOfTheSection) {
    struct Case {
        int32_t frames;
        float seconds;
        int32_t crossfade;
    };
    // In the first row 0.1 s would be 4800 frames, but a quarter of 100 frames allows 25. In the
    // last, 2 s is 96000 frames and fits under the quarter of 120000.
    const Case cases[] = {{100, 0.1f, 25}, {48000, 0.1f, 4800}, {48000, 0.0f, 0}, {480000, 2.0f, 96000}};
    for (const Case& c : cases) {
        auto g = make(c.frames);
        g->set_loop_crossfade(c.seconds);
        EXPECT_EQ(g->sampler->crossfade_length, c.crossfade) << c.frames;
        EXPECT_EQ(g->sampler->loop_in, g->sampler->in_point + c.crossfade);
        EXPECT_EQ(g->sampler->loop_out, g->sampler->out_point);
        EXPECT_TRUE(g->sampler->equal_power);
    }
}

TEST(SamplerGenerator, SectionParametersClampAndFormat) {
    auto g = make(48000);
    auto list = g->get_tweak_parameters();
    TweakParameter& crossfade = find(list, "CROSSFADE");
    struct Case {
        float set;
        float stored;
        const char* text;
    };
    // A very short crossfade of 0.004 s snaps to 0 and reads OFF, while 3 s is held at the maximum
    // of 2 s.
    for (const Case& c : {Case{0.004f, 0, "OFF"}, Case{3, 2, "2.00s"}, Case{0.5f, 0.5f, "0.50s"}}) {
        crossfade.set(c.set);
        EXPECT_FLOAT_EQ(g->loop_crossfade, c.stored);
        EXPECT_EQ(crossfade.format(), c.text);
    }
    find(list, "IN").set(0.5f);
    // The section may not turn over: with the in point at 0.5, an out point of 0.2 is held 0.001
    // above it, at 0.501.
    find(list, "OUT").set(0.2f);
    EXPECT_FLOAT_EQ(g->out, 0.501f);
    // The same gap seen from the other side: 0.9 is pulled down to 0.501 - 0.001 = 0.5. The sample
    // lasts one second, so the fraction and the seconds in the text agree.
    find(list, "IN").set(0.9f);
    EXPECT_FLOAT_EQ(g->in, 0.5f);
    EXPECT_EQ(find(list, "IN").format(), "0.500 ( 0.50s )");

    const std::vector<std::string> order{"SAMPLE", "SPEED", "PLAYBACK", "IN", "OUT", "CROSSFADE", "VOLUME"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list[i].name, order[i]);
}

TEST(SamplerGenerator, SpeedIsBoundedInTheSetterOnReadAndUnderModulation) {
    auto g = make(48000);
    auto list = g->get_tweak_parameters();
    TweakParameter& speed = find(list, "SPEED");
    for (float v : {1000.0f, -1000.0f, std::numeric_limits<float>::infinity()}) {
        speed.set(v);
        EXPECT_LE(std::fabs(g->speed.value), KelvaneGeneratorSampler::max_speed) << v;
    }
    speed.set(2.0f);
    // Infinity is brought into range above, but NaN has no nearest bound, so it is ignored and the
    // previous 2.0 stays.
    speed.set(std::nanf(""));
    EXPECT_FLOAT_EQ(g->speed.value, 2.0f);

    auto read = make(48000);
    read->deserialize(ostrel::JSONObject(*[] {
        ostrel::JsonCursor c{R"({"speed": -5000, "pitch_min": 0.25, "pitch_max": 1e30})"};
        return ostrel::parse_json_document_object(c);
    }()));
    EXPECT_FLOAT_EQ(read->speed.value, -KelvaneGeneratorSampler::max_speed);
    // A factor far above the usual limits still leaves the player within bounds.
    read->speed.value = 60;
    // Written straight into the field, past the setter. The product 60 * 1e20 would throw the
    // position far out of the sample, so the bound has to hold again where the speed reaches the
    // player.
    read->speed.factor = 1e20f;
    read->process();
    EXPECT_LE(std::fabs(read->sampler->speed), KelvaneGeneratorSampler::max_speed);
    EXPECT_TRUE(std::isfinite(read->sampler->position));
}

TEST(SamplerGenerator, SpeedSignDirectionAndFreeze) {
    auto g = make(1000);
    g->set_speed(-1);
    // Restarts the playback so that the negative speed also decides the starting point: the last
    // frame, 1000 - 1 = 999, instead of the first.
    g->apply_playback(true);
    EXPECT_FALSE(g->sampler->forward);
    EXPECT_DOUBLE_EQ(g->sampler->position, 999.0);
    run(*g, 10);
    EXPECT_LT(g->sampler->position, 999.0);

    g->set_speed(0);
    // One frame lets the player take over the speed of 0 before the position is noted; without it
    // the comparison could include a last moving step.
    run(*g, 1);
    const double held = g->sampler->position;
    run(*g, 100);
    EXPECT_DOUBLE_EQ(g->sampler->position, held);
    EXPECT_FALSE(g->sampler->forward);  // 0 keeps the direction

    g->set_speed(1);
    run(*g, 1);
    EXPECT_TRUE(g->sampler->forward);  // a sign flip takes effect in the same frame
}

TEST(SamplerGenerator, SpeedManipulatorOffsetScalesWithinTheFactorLimits) {
    struct Case {
        float offset;
        float factor;
    };
    // The factor aims at 1 plus the offset: 1 gives 2, 10 would give 11 and stops at 4, and -0.9
    // would give 0.1 and stops at 0.25.
    for (const Case& c : {Case{1, 2}, Case{10, 4}, Case{-0.9f, 0.25f}}) {
        // Long enough that even at factor 4 the 20000 frames cover at most 80000, so the player
        // never reaches the loop end.
        auto g = make(480000);
        for (int i = 0; i < 20000; ++i) {
            g->speed.offset = c.offset;
            g->process();
        }
        EXPECT_NEAR(g->speed.factor, c.factor, 0.01f) << c.offset;
        EXPECT_NEAR(g->sampler->speed, c.factor, 0.01f);
    }
    auto g = make(1000);
    EXPECT_EQ(g->parameter_modulation(PARAMETER_PITCH), &g->speed);
    EXPECT_EQ(g->parameter_modulation(PARAMETER_VOLUME), &g->volume);
    // An index without a modulated parameter gives null, so callers have to check before using the
    // result.
    EXPECT_EQ(g->parameter_modulation(9), nullptr);
}

TEST(SamplerGenerator, TriggeredPlaysTheSectionOnceAndRestartsAfterAFade) {
    auto g = make(4800, TRIGGERED);
    run(*g, 1, 1);
    EXPECT_TRUE(g->voice_playing);
    EXPECT_FALSE(g->sampler->looping);
    run(*g, 1000, 0);
    // The trigger fell (note off): the one-shot keeps sounding.
    EXPECT_TRUE(g->voice_playing);

    // A new trigger while sounding: 5 ms (240 frames) fade, then the section starts again.
    run(*g, 1, 1);
    EXPECT_EQ(g->pending_mode, KelvaneGeneratorSampler::MODE_ONCE);
    // Together with the frame before, 239 of the 240 fade frames are done, so the fade is almost
    // at zero but the restart must not have happened yet.
    run(*g, 238, 1);
    EXPECT_EQ(g->pending_mode, KelvaneGeneratorSampler::MODE_ONCE);
    EXPECT_LT(g->switch_fade, 0.01f);
    // Frame 240 ends the fade, restarts the section and already reads from it, all in one
    // process() call.
    run(*g, 1, 1);
    EXPECT_EQ(g->pending_mode, 0);
    EXPECT_NEAR(g->sampler->position, 1.0, 1e-9);  // restarted at the in point, one frame read

    // The player is at position 1, so 4800 more frames carry it past the end of the 4800-frame
    // section.
    run(*g, 4800, 0);
    EXPECT_FALSE(g->voice_playing);  // the player reported the end
    EXPECT_FALSE(g->sampler->playing);
    EXPECT_LT(std::fabs(run(*g, 1000, 0)), 1e-6f);  // only the filter's tail was left
}

TEST(SamplerGenerator, SwitchingToTriggeredFadesTheLoopOutThenStops) {
    auto g = make(48000);
    run(*g, 1000);
    auto list = g->get_tweak_parameters();
    find(list, "PLAYBACK").set(1);
    EXPECT_EQ(g->playback, TRIGGERED);
    EXPECT_TRUE(g->sampler->playing);
    // Stops one frame short of the 240-frame fade, and the single frame after it completes the
    // stop. Together they fix the fade length from both sides.
    run(*g, 239, 0);
    EXPECT_TRUE(g->sampler->playing);
    run(*g, 1, 0);
    EXPECT_FALSE(g->sampler->playing);
    EXPECT_FALSE(g->voice_playing);

    find(list, "PLAYBACK").set(0);  // back to CONTINUOUS: silent voice starts the loop at once
    EXPECT_TRUE(g->sampler->playing);
    EXPECT_TRUE(g->sampler->looping);
}

TEST(SamplerGenerator, RewindStopsOnlyATriggeredVoice) {
    auto t = make(4800, TRIGGERED);
    run(*t, 10, 1);
    // Stops at once, with no frame processed for a fade, unlike the change of PLAYBACK.
    t->rewind();
    EXPECT_FALSE(t->voice_playing);
    EXPECT_FALSE(t->sampler->playing);
    auto c = make(4800);
    c->rewind();
    EXPECT_TRUE(c->sampler->playing);
}

TEST(SamplerGenerator, MutedVoiceHoldsItsPosition) {
    auto g = make(48000);
    run(*g, 100);
    g->mute = true;
    // Read after muting but before any muted frame, so an advance in even the first muted frame
    // would show.
    const double held = g->sampler->position;
    EXPECT_EQ(run(*g, 500), 0.0f);
    EXPECT_DOUBLE_EQ(g->sampler->position, held);
    g->mute = false;
    run(*g, 1);
    EXPECT_GT(g->sampler->position, held);
}

TEST(SamplerGenerator, SharedBufferOutlivesTheLibrarysRelease) {
    // The library holds the buffer; a reload drops its reference while the generator still plays.
    std::shared_ptr<float[]> library(new float[4800]);
    for (int i = 0; i < 4800; ++i) library[i] = 0.5f;
    auto g = std::make_unique<KelvaneGeneratorSampler>(std::make_unique<Player>(library, 4800, rate), "tone", rate);
    // Drops this test's reference. The player holds its own share of the buffer, which keeps the
    // frames alive.
    library.reset();
    float peak = 0;
    // 9600 frames are two passes over the 4800-frame loop. The expected level is 0.5 * 0.7 = 0.35,
    // a little above the 0.3 asked for.
    for (int i = 0; i < 9600; ++i) {
        g->process();
        peak = std::max(peak, std::fabs(g->output()));
    }
    EXPECT_GT(peak, 0.3f);
}

TEST(SamplerGenerator, MissingSampleIsASilentPlaceholderThatKeepsItsName) {
    KelvaneGeneratorSampler g(nullptr, "gone.wav", rate);
    auto list = g.get_tweak_parameters();
    EXPECT_EQ(find(list, "SAMPLE").format(), "( gone.wav missing )");
    // -1 stands for no entry, since a missing sample has no index in the library.
    EXPECT_EQ(find(list, "SAMPLE").get(), -1.0f);
    // With no player behind it, the voice must still accept notes and mode changes and go on
    // giving zeros.
    g.note_on();
    g.apply_playback(false);
    EXPECT_EQ(run(g, 100, 1), 0.0f);
    ostrel::JSONObject o;
    g.serialize(o);
    EXPECT_EQ(o.getString("sample_name"), "gone.wav");
}

// The name of a missing sample comes from the project file alone: the panel shows it escaped and, when
// long, shortened like a notice; the project keeps it as it was.
TEST(SamplerGenerator, MissingSampleNameIsShownEscapedAndShortened) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // The second name has 6 + 999990 + 4 = 1000000 characters; the panel keeps the first 8 and the
    // last 9 with an ellipsis between them.
    const Case cases[] = {
        {"bell\x1b[2J\x07", "( bell\\x1B[2J\\x07 missing )"},
        {"start-" + std::string(999990, 'o') + "-end", "( start-oo\u2026ooooo-end missing )"},
    };
    for (const Case& c : cases) {
        KelvaneGeneratorSampler g(nullptr, c.name, rate);
        auto list = g.get_tweak_parameters();
        // The panel escapes what the value gives.
        EXPECT_EQ(escaped_control_characters(find(list, "SAMPLE").format()), c.shown);
        ostrel::JSONObject o;
        g.serialize(o);
        // The stored name is compared in full, so neither the escaping nor the shortening may
        // reach the project.
        EXPECT_EQ(o.getString("sample_name"), c.name);
    }
}

TEST(SamplerGenerator, SampleParameterPicksFromTheLibrary) {
    KelvaneGeneratorSampler::library_sample_names = [] { return std::vector<std::string>{"a", "ramp"}; };
    // Hands out an owning raw pointer, hence the release(). Null for "a" plays the part of a name
    // that is listed but no longer loads.
    KelvaneGeneratorSampler::library_clone_sampler = [](const std::string& name) -> Player* {
        return name == "ramp" ? ramp_player(100).release() : nullptr;
    };
    KelvaneGeneratorSampler g(nullptr, "x", rate);
    auto list = g.get_tweak_parameters();
    TweakParameter& sample = find(list, "SAMPLE");
    sample.set(0);  // the library no longer resolves it: nothing changes
    EXPECT_EQ(g.sampler, nullptr);
    // Past the end of the two names, so the choice is ignored like the unresolved one.
    sample.set(5);
    EXPECT_EQ(g.sampler, nullptr);
    sample.set(1);
    ASSERT_NE(g.sampler, nullptr);
    EXPECT_EQ(g.sample_name, "ramp");
    EXPECT_EQ(sample.get(), 1.0f);
    // The hooks are static, so they are cleared here to keep this two-name library out of later
    // tests.
    KelvaneGeneratorSampler::library_sample_names = nullptr;
    KelvaneGeneratorSampler::library_clone_sampler = nullptr;
}

TEST(SamplerGenerator, JsonRoundTripRestoresTheSection) {
    auto a = make(48000, TRIGGERED);
    a->set_out(0.9f);
    a->set_in(0.8f);
    a->set_loop_crossfade(0.25f);
    a->set_speed(-1.5f);
    a->speed.min_factor = 0.5f;
    a->speed.max_factor = 2.0f;
    const std::string first = text_of(*a);
    ostrel::JSONObject o;
    a->serialize(o);
    EXPECT_EQ(o.getString("type"), "generator_sampler");

    // A generator whose current section lies below the stored one still takes it: out before in.
    auto b = make(48000);
    // Places the current section at 0 to 0.1. An in point of 0.8 taken against that old end would
    // be held below 0.1, and the texts would differ.
    b->set_in(0.0f);
    b->set_out(0.1f);
    // Equal ids keep the identity of the generators out of the text comparison.
    b->id = a->id;
    b->deserialize(o);
    EXPECT_EQ(text_of(*b), first);
    // 0.8 * 47999 is 38399.2, cut down to frame 38399.
    EXPECT_EQ(b->sampler->in_point, static_cast<int32_t>(0.8f * 47999));
    // b was looping until the load. The stored mode stops it without a frame being processed, so
    // no fade is waited for here.
    EXPECT_FALSE(b->sampler->playing);  // now TRIGGERED
}

// A WAV made by sox loads, loops with a crossfade and keeps sounding past its own length.
TEST(SamplerGenerator, SoxWaveLoopsWithACrossfade) {
    // The process id in the name keeps test processes running side by side out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kelvane_sampler_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "tone.wav").string();
    const std::string cmd = "sox -n -r 48000 -c 1 -b 16 '" + wav + "' synth 0.5 sine 220 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Keeps loader warnings out of the test output; the empty function set after loading ends the
    // redirection.
    ostrel::set_warning_output_function([](const std::string&) {});
    std::unique_ptr<Player> p(ostrel::loadSample(wav, false));
    ostrel::set_warning_output_function({});
    // The file can go at once, since the playing below works from the loaded frames.
    std::filesystem::remove_all(dir);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->length, 24000);

    KelvaneGeneratorSampler g(std::move(p), "tone.wav", rate);
    g.set_loop_crossfade(0.05f);
    // 0.05 * 48000 = 2400 frames, under the limit of a quarter of 24000, which is 6000.
    EXPECT_EQ(g.sampler->crossfade_length, 2400);
    float late_peak = 0;
    for (int i = 0; i < 3 * 48000; ++i) {
        g.process();
        // Listens only after 2 s, four times the sample's length, so sound here can come only from
        // the loop.
        if (i > 2 * 48000) late_peak = std::max(late_peak, std::fabs(g.output()));
    }
    EXPECT_TRUE(g.voice_playing);
    // Amplitude 0.7; the equal-power seam of a correlated signal may rise up to 3 dB.
    EXPECT_GT(late_peak, 0.6f);
    // A rise of 3 dB is a factor of about 1.414, and 0.7 * 1.414 is about 0.99, just under this
    // limit.
    EXPECT_LT(late_peak, 1.0f);
}

}  // namespace
