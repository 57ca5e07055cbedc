/*
 * Checks the project-wide settings from three sides: reading them from JSON, writing them back,
 * and editing them through the list of tweak parameters. JSON text goes through a temporary file
 * and the real loader into a settings object, where bad numbers are clamped and unknown names
 * leave a warning. The fixture installs a warning collector and a sample library for each test,
 * because both are process-wide hooks. The clock and the global settings object are shared by the
 * whole process too, so a test that changes them has to put them back.
 */
#include "app/scene/global_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/scene/beat_clock.h"
#include "app/scene/musical_tables.h"
#include "framework/console/console.h"
#include "framework/json/json_files.h"

namespace {

// Captures warnings and serves a sample library for one test; undoes both afterwards.
class GlobalSettingsTest : public ::testing::Test {
protected:
    std::vector<std::string> warnings;
    std::vector<std::string> library;

    void SetUp() override {
        // Both hooks hold a pointer to this fixture, so they must be replaced before it is
        // destroyed; a later warning would otherwise write into a dead object.
        ostrel::set_warning_output_function([this](const std::string& line) { warnings.push_back(line); });
        // The library is copied at each call, so a test can change `library` at any time and the
        // next query sees it.
        set_sample_names_source([this] { return library; });
    }
    void TearDown() override {
        ostrel::set_warning_output_function({});
        set_sample_names_source({});
    }

    // The object a JSON text holds, read through the file loader.
    std::unique_ptr<ostrel::JSONObject> parse(const std::string& text) {
        // Cases run as parallel processes: each needs a file of its own.
        static int serial = 0;
        // The process id separates parallel processes, and the serial number separates the calls
        // within one process.
        const std::string path = ::testing::TempDir() + "/global_settings_test_" + std::to_string(getpid()) + "_" +
                                 std::to_string(serial++) + ".json";
        std::ofstream(path) << text;
        std::unique_ptr<ostrel::JSONObject> object(ostrel::loadJSONObject(path));
        std::filesystem::remove(path);
        EXPECT_TRUE(object) << text;
        // A text that fails to load has already failed the test above; the empty object lets
        // callers dereference the result without a null check.
        return object ? std::move(object) : std::make_unique<ostrel::JSONObject>();
    }

    KelvaneGlobalSettings read(const std::string& text) {
        KelvaneGlobalSettings settings;
        settings.deserialize(*parse(text));
        return settings;
    }

    TweakParameter parameter(KelvaneGlobalSettings& settings, const std::string& name) {
        for (auto& p : settings.get_tweak_parameters()) {
            // Returns a copy, but one that still reads and writes the settings it came from, so
            // `settings` must outlive it.
            if (p.name == name) return p;
        }
        ADD_FAILURE() << "no parameter " << name;
        return {};
    }
};

// Every field but the ones named in `except` equals its default.
void expect_defaults(const KelvaneGlobalSettings& s, const std::vector<std::string>& except = {}) {
    // A freshly built object supplies the expected values, so a changed default needs no edit
    // here. A new field does need its own line below, or it goes unchecked.
    const KelvaneGlobalSettings d;
    auto check = [&](const char* name, auto value, auto expected) {
        if (std::find(except.begin(), except.end(), name) != except.end()) return;
        EXPECT_EQ(value, expected) << name;
    };
    check("sample", s.sample, d.sample);
    check("scale", s.scale, d.scale);
    check("root", s.root, d.root);
    check("tune", s.tune, d.tune);
    check("snap", s.snap, d.snap);
    check("grid", s.grid, d.grid);
    check("explode_on_hover", s.explode_on_hover, d.explode_on_hover);
    check("retrigger", s.retrigger, d.retrigger);
    check("bpm", s.bpm, d.bpm);
    check("quantize", s.quantize, d.quantize);
    check("master", s.master, d.master);
    check("reverb_wet", s.reverb_wet, d.reverb_wet);
    check("reverb_room", s.reverb_room, d.reverb_room);
    check("reverb_damp", s.reverb_damp, d.reverb_damp);
}

TEST_F(GlobalSettingsTest, DefaultsNameTheirTableEntries) {
    const KelvaneGlobalSettings s;
    EXPECT_EQ(kelvane_scales()[static_cast<size_t>(s.scale)].name, "MAJOR_CHORD_7");
    EXPECT_EQ(kelvane_quantize_values()[static_cast<size_t>(s.quantize)].name, "1");
    EXPECT_EQ(get_global_settings(), &global_settings);
    // Holds only as long as no earlier test in the same process has changed the global object.
    expect_defaults(global_settings);
}

TEST_F(GlobalSettingsTest, ReadingStartsFromTheDefaultsNotThePreviousProject) {
    KelvaneGlobalSettings s;
    s.sample = "old.wav";
    s.scale = 2;
    s.tune = 432;
    s.snap = false;
    s.quantize = 0;
    s.reverb_room = 0.9f;
    // The text names bpm alone, so every other field set above must fall back to its default
    // instead of keeping the old project's value. 500 is cut to the upper limit of 300.
    s.deserialize(*parse(R"({"bpm":500})"));
    EXPECT_EQ(s.bpm, 300);
    expect_defaults(s, {"bpm"});
    EXPECT_TRUE(warnings.empty());
}

TEST_F(GlobalSettingsTest, OutOfRangeAndMistypedNumbersAreClamped) {
    struct Case {
        const char* json;
        // A pointer to member lets one table cover different fields; `read(c.json).*c.field` picks
        // the field out of the result.
        float KelvaneGlobalSettings::*field;
        float expected;
    };
    // A value of the wrong type does not bring back the default: "fast" ends at 20, the bottom of
    // the bpm range, and not at 120.
    const Case cases[] = {
        {R"({"tune":1000})", &KelvaneGlobalSettings::tune, 480},
        {R"({"tune":0})", &KelvaneGlobalSettings::tune, 400},
        {R"({"grid":0.5})", &KelvaneGlobalSettings::grid, 1},
        {R"({"grid":1e9})", &KelvaneGlobalSettings::grid, 1000},
        {R"({"bpm":-5})", &KelvaneGlobalSettings::bpm, 20},
        {R"({"bpm":"fast"})", &KelvaneGlobalSettings::bpm, 20},
        {R"({"bpm":1e30})", &KelvaneGlobalSettings::bpm, 300},
        {R"({"master":-1})", &KelvaneGlobalSettings::master, 0},
        {R"({"master":9})", &KelvaneGlobalSettings::master, 4},
        {R"({"reverb_wet":2})", &KelvaneGlobalSettings::reverb_wet, 1},
        {R"({"reverb_room":-0.5})", &KelvaneGlobalSettings::reverb_room, 0},
        {R"({"reverb_damp":7})", &KelvaneGlobalSettings::reverb_damp, 1},
        {R"({"reverb_damp":0.25})", &KelvaneGlobalSettings::reverb_damp, 0.25f},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.json).*c.field, c.expected) << c.json;
}

TEST_F(GlobalSettingsTest, UnknownNamesWarnAndKeepTheDefault) {
    // Names must match exactly, so lower-case "major" is unknown. The bad names do not stop the
    // read, and the tune is still taken.
    const KelvaneGlobalSettings s = read(R"({"scale":"major","root":"H","tune":432})");
    EXPECT_EQ(s.scale, scale_index("MAJOR_CHORD_7"));
    EXPECT_EQ(s.root, 0);
    EXPECT_EQ(s.tune, 432);
    // One warning for each bad name, with the scale's before the root's.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("unknown scale 'major'. using default."), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("unknown root 'H'. using default."), std::string::npos) << warnings[1];

    const KelvaneGlobalSettings named = read(R"({"scale":"BLUES","root":"F#"})");
    EXPECT_EQ(named.scale, 12);
    EXPECT_EQ(named.root, 6);
}

TEST_F(GlobalSettingsTest, QuantizeReadsAsTheNearestDivision) {
    struct Case {
        const char* json;
        const char* name;
    };
    // Nearness goes by ratio, not by difference: 3 is as far from 2 as from 4, but 4 / 3 is
    // smaller than 3 / 2, so it reads as "4". Zero has no ratio and gives "1", while a negative
    // value gives the smallest division.
    const Case cases[] = {{R"({"quantize":0.3})", "1/4"},    {R"({"quantize":0})", "1"},
                          {R"({"quantize":-1})", "1/16"},    {R"({"quantize":3})", "4"},
                          {R"({"quantize":1.5})", "2"},      {R"({"quantize":2})", "2"},
                          {R"({"quantize":0.0625})", "1/16"}};
    for (const Case& c : cases) {
        const KelvaneGlobalSettings s = read(c.json);
        EXPECT_EQ(kelvane_quantize_values()[static_cast<size_t>(s.quantize)].name, c.name) << c.json;
    }
}

TEST_F(GlobalSettingsTest, WritesEveryKeyAndReadsItBack) {
    library = {"kick.wav", "pad.wav"};
    KelvaneGlobalSettings s;
    s.sample = "pad.wav";
    s.scale = scale_index("DORIAN");
    s.root = 10;
    s.tune = 432.5f;
    s.snap = false;
    s.grid = 16;
    s.explode_on_hover = false;
    s.retrigger = false;
    s.bpm = 97.5f;
    s.quantize = 1;
    s.master = 0.75f;
    s.reverb_wet = 0.1f;
    s.reverb_room = 0.9f;
    s.reverb_damp = 0.2f;
    ostrel::JSONObject json;
    s.serialize(json);
    EXPECT_EQ(json.getString("scale"), "DORIAN");
    EXPECT_EQ(json.getString("root"), "A#");
    // Quantize is held as a table index but written as its length in beats: index 1 is 1/8, which
    // a float holds exactly.
    EXPECT_EQ(json.getFloat("quantize"), 0.125f);
    // One key for each of the fields that `expect_defaults` compares.
    EXPECT_EQ(json.entries().size(), 14u);

    KelvaneGlobalSettings back;
    back.deserialize(*parse(json.serialize(2)));
    ostrel::JSONObject again;
    back.serialize(again);
    // Comparing the two written texts covers all the keys at once, including the floats, which
    // have to survive the trip through decimal text.
    EXPECT_EQ(again.serialize(2), json.serialize(2));
    EXPECT_EQ(back.sample, "pad.wav");
    EXPECT_EQ(back.quantize, 1);
    EXPECT_FALSE(back.explode_on_hover);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(GlobalSettingsTest, EmptySampleIsWrittenAsTheLibrarysFirstOrNotAtAll) {
    KelvaneGlobalSettings s;
    ostrel::JSONObject without_library;
    s.serialize(without_library);
    EXPECT_FALSE(without_library.hasKey("sample"));
    // The same keys as in a full write, less "sample": with no library there is no name to put in
    // its place.
    EXPECT_EQ(without_library.entries().size(), 13u);

    library = {"first.wav", "second.wav"};
    ostrel::JSONObject with_library;
    // The settings object is unchanged since the first write, so the fallback name is looked up at
    // the time of writing.
    s.serialize(with_library);
    EXPECT_EQ(with_library.getString("sample"), "first.wav");
}

TEST_F(GlobalSettingsTest, ParametersInOrderWithTheirTexts) {
    KelvaneGlobalSettings s;
    std::vector<std::string> names;
    for (const auto& p : s.get_tweak_parameters()) names.push_back(p.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"SAMPLE", "SCALE", "ROOT", "TUNE", "SNAP", "GRID", "EXPLODE_HOVER", "RETRIGGER",
                                        "BPM", "QUANTIZE", "MASTER", "REVERB_WET", "REVERB_ROOM", "REVERB_DAMP"}));
    EXPECT_EQ(parameter(s, "TUNE").format(), "440.0Hz");
    EXPECT_EQ(parameter(s, "GRID").format(), "32");
    EXPECT_EQ(parameter(s, "MASTER").format(), "1.00 ( 0.0dB )");
    EXPECT_EQ(parameter(s, "REVERB_WET").format(), "0.33");
    s.master = 0;
    // The logarithm of zero is minus infinity, so the text for silence is fixed instead of a
    // computed number.
    EXPECT_EQ(parameter(s, "MASTER").format(), "0.00 ( -INFdB )");
    EXPECT_EQ(parameter(s, "SCALE").enum_names[static_cast<size_t>(parameter(s, "SCALE").get())], "MAJOR_CHORD_7");
}

TEST_F(GlobalSettingsTest, BpmTextShowsTheBeatWithinTheBar) {
    KelvaneGlobalSettings s;
    // Fetched once, before the clock is moved: the text has to follow the clock on each `format`
    // call.
    const TweakParameter bpm = parameter(s, "BPM");
    struct Case {
        double beat;
        const char* text;
    };
    // The beat is counted from 1 within a bar of four: 2.5 is in the third beat, 7.9 in the fourth
    // beat of the second bar, and 8.0 opens the third bar.
    for (const Case& c : {Case{2.5, "120.0  3"}, Case{7.9, "120.0  4"}, Case{8.0, "120.0  1"}}) {
        get_clock()->beat.store(c.beat);
        EXPECT_EQ(bpm.format(), c.text) << c.beat;
    }
    // The clock is shared by the process, so it goes back to zero for whatever test runs next.
    get_clock()->beat.store(0);
}

TEST_F(GlobalSettingsTest, BpmTextReadsTheClockWhileTheAudioThreadAdvancesIt) {
    KelvaneGlobalSettings s;
    const TweakParameter bpm = parameter(s, "BPM");
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // The clock advances until the text was read many times meanwhile: however the two threads are scheduled,
    // the reads overlap the advances.
    std::thread audio([&] {
        for (int i = 0; i < 200000 || reads.load() < 1000; ++i) get_clock()->advance(300, 48000, true);
        done = true;
    });
    // Read on to the end whatever a text shows: the audio thread waits for the reads.
    std::string wrong;
    while (!done) {
        const std::string text = bpm.format();
        // The tempo shown comes from the settings and stays at 120.0, although the clock is
        // advanced at 300. Only the beat after these seven characters may change.
        if (wrong.empty() && text.substr(0, 7) != "120.0  ") wrong = text;
        ++reads;
    }
    // The thread uses `done` and `reads` by reference, and destroying a thread that is still
    // joinable ends the program.
    audio.join();
    EXPECT_EQ(wrong, "");
}

TEST_F(GlobalSettingsTest, SampleChoiceFollowsTheLibrary) {
    KelvaneGlobalSettings s;
    EXPECT_EQ(parameter(s, "SAMPLE").get(), -1);  // empty library

    library = {"a.wav", "b.wav", "c.wav"};
    s.sample = "c.wav";
    TweakParameter sample = parameter(s, "SAMPLE");
    EXPECT_EQ(sample.get(), 2);
    s.sample = "gone.wav";
    // A name that is no longer in the library shows as the first entry, while the stored name is
    // left alone.
    EXPECT_EQ(sample.get(), 0);
    // With three samples, 5 and -1 are both outside the library, and setting them must not
    // overwrite the stored name.
    sample.set(5);
    EXPECT_EQ(s.sample, "gone.wav");
    sample.set(-1);
    EXPECT_EQ(s.sample, "gone.wav");
    // The step starts from the index shown for the missing name, 0, and so lands on entry 1.
    tweak_step(sample, +1, false);
    EXPECT_EQ(s.sample, "b.wav");
}

TEST_F(GlobalSettingsTest, SteppingKeepsEachValueInItsRange) {
    KelvaneGlobalSettings s;
    s.bpm = 299.5f;
    // Half a beat per minute below the limit, the step stops at 300 instead of passing it. The
    // master gain below stops at 0 in the same way.
    tweak_step(parameter(s, "BPM"), +1, true);
    EXPECT_EQ(s.bpm, 300);
    s.master = 0.05f;
    tweak_step(parameter(s, "MASTER"), -1, true);
    EXPECT_EQ(s.master, 0);
    s.scale = 18;
    // Choices wrap where numbers stop: 18 is the last of the 19 scales, so the next one is 0.
    tweak_step(parameter(s, "SCALE"), +1, false);
    EXPECT_EQ(s.scale, 0);
    tweak_step(parameter(s, "QUANTIZE"), -1, false);
    EXPECT_EQ(s.quantize, 3);
    tweak_step(parameter(s, "REVERB_ROOM"), +1, false);
    EXPECT_FLOAT_EQ(s.reverb_room, 0.51f);
    tweak_step(parameter(s, "SNAP"), +1, false);
    EXPECT_FALSE(s.snap);
}

}  // namespace
