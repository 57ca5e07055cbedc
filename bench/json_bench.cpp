// Parse and serialise speed of a project-sized JSON document (about 10 MB), beside nlohmann::json
// and RapidJSON when their headers are installed. Bytes per second are of the indented text. Also the
// refusal of a hostile document at a project file's bound.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "framework/json/json_text.h"
#include "framework/json/json_value.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
// Defined only when the header is found, so the file still builds without the library and simply
// lacks its two benchmarks.
#define KELVANE_BENCH_NLOHMANN 1
#endif
#if __has_include(<rapidjson/document.h>)
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#define KELVANE_BENCH_RAPIDJSON 1
#endif

using ostrel::JSONArray;
using ostrel::JSONObject;

namespace {

// One scene entity as a project file holds it.
JSONObject entity(std::mt19937& rng, int id) {
    // The caller owns the generator and passes it through every call, so the values depend on the
    // order of the draws: adding or moving one changes all the entities after it.
    std::uniform_real_distribution<float> coord(-2000.0f, 2000.0f);
    static const char* kinds[] = {"oscillator", "sampler", "listener", "transporter_path", "manipulator_pitch"};
    JSONObject e;
    JSONArray position;
    position.append(coord(rng)).append(coord(rng));
    e.setInt("id", id).setString("type", kinds[id % 5]).setJSONArray("position", &position);
    // Radii fall between 50 and 150, as ±2000 / 40 is ±50; frequencies are the multiples 110 to
    // 2640, repeating every 24 ids.
    e.setFloat("radius", 100.0f + coord(rng) / 40).setFloat("frequency", 110.0f * (1 + id % 24));
    // The quotes must be escaped in the text and the last character takes two bytes in UTF-8, so
    // strings are not all plain ASCII.
    e.setBoolean("muted", id % 7 == 0).setString("name", "entity \"" + std::to_string(id) + "\" \xc3\xa9");
    e.setString("sample", "samples/kick_" + std::to_string(id % 40) + ".wav");
    // The same remainder picks "transporter_path" from the kinds above, so exactly these entities
    // carry a path, here of 24 points.
    if (id % 5 == 3) {
        JSONArray path;
        for (int p = 0; p < 24; ++p) {
            JSONArray point;
            point.append(coord(rng)).append(coord(rng));
            path.appendJSONArray(&point);
        }
        e.setJSONArray("path", &path).setInt("beats", 16);
    }
    return e;
}

// A project of rooms holding entities, grown until its indented text reaches about 10 MB.
const JSONObject& document() {
    static const JSONObject root = [] {
        std::mt19937 rng(1214);
        JSONObject project, settings, rooms_holder;
        settings.setFloat("bpm", 120.0f).setString("scale", "MAJOR").setBoolean("snap", true);
        project.setInt("version", 3).setJSONObject("global_settings", &settings);
        JSONArray rooms;
        int id = 1;
        size_t bytes = 0;
        // Whole rooms are added until the sum of their separately serialised sizes reaches the
        // bound, so the last one may pass it. The project's own fields and the rooms' deeper
        // indentation are not counted.
        while (bytes < 10'000'000) {
            JSONObject room;
            JSONArray generators, listeners, transporters;
            for (int i = 0; i < 200; ++i) {
                // The id runs on across rooms and never restarts, so no two entities share one.
                JSONObject e = entity(rng, id++);
                (i % 5 == 2 ? listeners : i % 5 == 3 ? transporters : generators).appendJSONObject(&e);
            }
            room.setJSONArray("generators", &generators).setJSONArray("listeners", &listeners);
            // The id has already moved past the room's last entity: the first room holds 1 to 200
            // and is named "room 201".
            room.setJSONArray("transporters", &transporters).setString("name", "room " + std::to_string(id));
            bytes += room.serialize(2).size();
            rooms.appendJSONObject(&room);
        }
        // Stored after the loop, when the counter is one above the highest id used.
        project.setJSONArray("rooms", &rooms).setInt("id_counter", id);
        return project;
    }();
    return root;
}

// Serialised once and kept, so the parsers all read the same bytes and none is timed producing
// them.
const std::string& document_text() {
    static const std::string text = document().serialize(2);
    return text;
}

void BM_json_parse_ostrel(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        ostrel::JsonCursor cursor{text};
        // The result goes out of scope inside the loop, so each pass times freeing the tree as
        // well as building it.
        auto parsed = ostrel::parse_json_document_object(cursor);
        benchmark::DoNotOptimize(parsed.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["document_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_json_parse_ostrel)->Unit(benchmark::kMillisecond);

// A project file of empty objects at its 64 MiB bound, under the budget the bounded loader gives it: the parser
// refuses it once its tree passes that budget, in the time and memory of about ten bytes for each byte of the text,
// not the fifty its whole tree would take.
void BM_json_refuse_empty_objects(benchmark::State& state) {
    static const std::string text = [] {
        // The loop stops 6 bytes short of the bound or just past that, leaving room for the 4
        // closing bytes. From 6 opening bytes, steps of 3 reach 67,108,860, and the ending brings
        // the text to exactly 67,108,864, which is 64 MiB.
        std::string t = "{\"a\":[";
        while (t.size() < (size_t(64) << 20) - 6) t += "{},";
        return t + "{}]}";
    }();
    for (auto _ : state) {
        // The budget follows from the text's length; the plain parsing benchmark gives its cursor
        // none.
        ostrel::JsonCursor cursor{text, ostrel::json_tree_budget(text.size())};
        // Being refused is the expected outcome. A parse that returns marks the run as failed, so
        // an accepted document can't pass for a fast refusal, and an exception of another type is
        // not caught here.
        try {
            benchmark::DoNotOptimize(ostrel::parse_json_document_object(cursor).get());
            state.SkipWithError("the text was not refused");
        } catch (const ostrel::JsonTreeTooLarge&) {
        }
    }
    state.counters["text_MiB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_json_refuse_empty_objects)->Unit(benchmark::kMillisecond);

void BM_json_serialize_ostrel(benchmark::State& state) {
    const JSONObject& root = document();
    // Fetched before the loop, so building the document and its text stays untimed. The size holds
    // for every pass because the indent is the same.
    const size_t bytes = document_text().size();
    for (auto _ : state) {
        std::string text = root.serialize(2);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_json_serialize_ostrel)->Unit(benchmark::kMillisecond);

#ifdef KELVANE_BENCH_NLOHMANN
void BM_json_parse_nlohmann(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text);
        // Reads only the number of top-level members, enough to keep the parse from being
        // optimised away.
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_json_parse_nlohmann)->Unit(benchmark::kMillisecond);

void BM_json_serialize_nlohmann(benchmark::State& state) {
    // Parsed once outside the loop, so only writing the text is timed.
    const auto parsed = nlohmann::json::parse(document_text());
    for (auto _ : state) {
        std::string text = parsed.dump(2);
        benchmark::DoNotOptimize(text.data());
    }
    // Counts the bytes of the shared text rather than of this library's own output, so all the
    // serialisers' rates have the same base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_json_serialize_nlohmann)->Unit(benchmark::kMillisecond);
#endif

#ifdef KELVANE_BENCH_RAPIDJSON
void BM_json_parse_rapidjson(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) {
        // A new document each pass starts with an empty memory pool, so its allocation and release
        // are timed as they are for the other parsers.
        rapidjson::Document parsed;
        parsed.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(parsed.HasParseError());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_json_parse_rapidjson)->Unit(benchmark::kMillisecond);

void BM_json_serialize_rapidjson(benchmark::State& state) {
    rapidjson::Document parsed;
    parsed.Parse(document_text().c_str(), document_text().size());
    for (auto _ : state) {
        // Starts empty each pass, so growing the output is part of the cost, as with the strings
        // the other serialisers return.
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        // RapidJSON indents by four spaces unless told otherwise; two matches the other
        // serialisers' layout.
        writer.SetIndent(' ', 2);
        parsed.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_json_serialize_rapidjson)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
