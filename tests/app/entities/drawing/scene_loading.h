// What the two scene programs share: a scene file loaded as the drawing road finds it (one audio frame run,
// display copies made), the drawing data the shell would own (opaque generated icons, JetBrains Mono Thin
// at 24 px, known scene colours, zoom 1), and the layer every drawn shape is compared in.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/comment_box.h"
#include "app/entities/entity_drawing.h"
#include "app/entities/generator_room.h"
#include "app/scene/room.h"
#include "app/shell/entity_icons.h"
#include "framework/api/loading.h"
#include "framework/api/random.h"
#include "framework/graphics/pfont.h"
#include "framework/graphics/pimage.h"
#include "framework/json/json_files.h"
#include "framework/json/json_value.h"
#include "tests/app/entities/drawing/drawing_test_support.h"

namespace entity_drawing_test {

inline bool is_transporter(const std::string& type) { return type.rfind("transporter", 0) == 0; }

// The layer a shape drawn by an entity of `type` belongs to ("" for text, which is compared by box).
inline std::string layer_of(const Drawn& d, const std::string& type) {
    switch (d.prim) {
        case Prim::disc:
            return d.diameter() > 60 ? "flash" : "discs";
        case Prim::ring:
            return "circles";
        case Prim::dashes:
            return "dashed_rings";
        case Prim::line:
            if (d.weight > 1) return "marks";
            return is_transporter(type) ? "paths" : "links";
        case Prim::box_fill:
        case Prim::box_outline:
            return "boxes";
        case Prim::image:
            return "icons";
        default:
            return "";
    }
}

// A loaded scene and the drawing data it is drawn with. Lives where it was made: the shell's globals
// point into it.
class LoadedScene {
public:
    std::vector<KelvaneEntity*> entities;  // in drawing order

    // Fills the drawing data, loads the file and runs one audio frame; false when the file does not load.
    bool load(const std::string& path) {
        ostrel::randomSeed(1);
        for (size_t i = 0; i < icons.size(); ++i) {
            icon_images[i] = std::make_unique<ostrel::PImage>(64, 64);
            // Opaque, so a renderer's picture of an icon covers its whole square.
            std::fill(icon_images[i]->pixels, icon_images[i]->pixels + 64 * 64, 0xFFFFFFFFu);
            icons[i] = icon_images[i].get();
        }
        if (std::filesystem::exists(jetbrains_thin)) font.reset(ostrel::loadFont(jetbrains_thin, 24.0f));
        KelvaneGeneratorRoom::font = font.get();
        KelvaneCommentBox::font = font.get();
        background_color_scene = 0xFF333333u;
        foreground_color_scene = 0xFFFFFFFFu;
        view_scale = 1.0f;

        std::unique_ptr<ostrel::JSONObject> json(ostrel::loadJSONObject(path));
        if (!json) return false;
        KelvaneStateContext context;
        context.sample_rate = 48000;
        context.sample_lookup = [](const std::string&) { return nullptr; };
        if (!room.deserialize(*json, context)) return false;
        room.update_capacity();
        // One audio frame fills what listeners heard and what manipulators reached.
        room.begin_chunk();
        float left = 0, right = 0, mono = 0;
        room.process(true, left, right, mono, nullptr);
        room.end_chunk();

        room.collect_entities(entities);
        for (KelvaneEntity* e : entities) {
            e->update_display_state();
            std::vector<KelvaneEntity*> handles;
            e->collect_handles(handles);
            for (KelvaneEntity* h : handles) h->update_display_state();
        }
        return true;
    }

    ~LoadedScene() {
        KelvaneGeneratorRoom::font = nullptr;
        KelvaneCommentBox::font = nullptr;
        icons.fill(nullptr);
    }

private:
    std::array<std::unique_ptr<ostrel::PImage>, 16> icon_images;
    std::unique_ptr<ostrel::PFont> font;
    KelvaneRoom room;
};

}  // namespace entity_drawing_test
