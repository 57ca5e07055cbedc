// What the tests of the window's bounds share: a voice that renders at once, the world as text, a fresh
// window, a copy, a folder to save into and open from, and the walk of every road that adds to a measure.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "app/entities/generator_sam.h"
#include "app/project/project_open.h"
#include "app/shell/resource_paths.h"
#include "framework/json/json_text.h"
#include "tests/app/editing/editing_harness.h"

namespace editing_test {

// Eight frames for any text: the bounds are about measures, which never ask the synthesiser to render.
inline bool eight_frames(const KelvaneSamVoice&, float rate, KelvaneSamSample& out) {
    out.sample_rate = static_cast<int>(rate);
    out.frames.assign(8, 0.5f);
    return true;
}

inline std::string text_of(const ostrel::JSONObject& doc) {
    std::string out;
    ostrel::write_json_object(out, doc, 0, 0);
    return out;
}

// A temporary folder whose empty sample library is the resource folder while it lives, for a save and an
// open; at its end no project is open and the resource folder is the one before.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << pattern;
        path = pattern;
        resource_path = (path / "resources").string();
        std::filesystem::create_directories(resource_file("samples"));
    }
    ~ScratchFolder() {
        set_project_path("");
        resource_path = resources_;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path path;

private:
    std::string resources_ = resource_path;
};

// A road: the scene it starts from, then what the user does there.
struct BoundRoad {
    const char* name;
    std::function<void()> scene;
    std::function<void()> act;
};

// What a refused road says: its notice, and how the console's reason begins.
struct Refusal {
    const char* notice;
    const char* reason;
};

class BoundTest : public EditingTest {
protected:
    // An empty window again, with nothing pending.
    void restart() {
        TearDown();
        lines.clear();
        warnings.clear();
        SetUp();
    }

    void copy_at(float x, float y) {
        pick(x, y);
        press(ch('c'));
        frame();
        release(ch('c'));
        frame();
    }

    // Each road three times from its scene: with no bound in the way it adds to `measure`; with `bound` one
    // byte short of what it leaves, it is refused, says so and changes nothing, the selection included, and
    // `refused_also` checks what else it must leave; with `bound` at that itself, it is kept.
    void walk(const std::vector<BoundRoad>& roads, uint64_t& bound, const std::function<uint64_t()>& measure,
              const Refusal& refusal, const std::function<void()>& refused_also = {}) {
        for (const BoundRoad& road : roads) {
            SCOPED_TRACE(road.name);
            restart();
            road.scene();
            const uint64_t before = measure();
            road.act();
            const uint64_t after = measure();
            ASSERT_GT(after, before);

            restart();
            bound = after - 1;
            road.scene();
            const std::string scene = text_of(world());
            const std::vector<KelvaneEntity*> selection = selected_entities;
            const std::vector<std::string> notices_before = notices();
            road.act();
            frame();
            EXPECT_EQ(text_of(world()), scene);
            EXPECT_EQ(measure(), before);
            EXPECT_EQ(selected_entities, selection);
            std::vector<std::string> expected = notices_before;
            expected.push_back(refusal.notice);
            EXPECT_EQ(notices(), expected);
            const std::string warning = warnings.empty() ? std::string() : warnings.back();
            EXPECT_TRUE(warning.starts_with(refusal.reason)) << warning;
            EXPECT_TRUE(warning.ends_with(" MiB a project may hold. nothing changes.")) << warning;
            if (refused_also) refused_also();

            restart();
            bound = after;
            road.scene();
            road.act();
            EXPECT_EQ(measure(), after);
            EXPECT_FALSE(printed(refusal.notice));
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
    }
};

}  // namespace editing_test
