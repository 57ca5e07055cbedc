// Fonts: FreeType faces, HarfBuzz shaping, glyph atlases per density, measuring, drawing and outlines.
#include "framework/graphics/pfont.h"

#include "framework/graphics/pimage.h"

namespace ostrel {

struct PFont::FontData {};

struct PFont::Atlas {};

PFont::PFont(const unsigned char*, unsigned long, float font_size, const std::string& characters_)
    : size(font_size), characters(characters_) {}

PFont::PFont(const std::string&, float font_size, const std::string& characters_)
    : size(font_size), characters(characters_) {}

PFont::~PFont() = default;

float PFont::textAscent(int) { return 0.0f; }

float PFont::textDescent(int) { return 0.0f; }

float PFont::text_cap_height(int) { return 0.0f; }

float PFont::textWidth(const std::string&, int) { return 0.0f; }

PImage* PFont::get_atlas(int) { return nullptr; }

void PFont::draw(PGraphics*, const std::string&, float, float, float) {}

bool PFont::init(const unsigned char*, unsigned long, const std::string&) { return false; }

bool PFont::is_loaded() const { return false; }

int PFont::resolve_density(int) const { return 1; }

void PFont::set_raster_density(int) {}

PFont::Atlas* PFont::atlas_for(int) { return nullptr; }

void PFont::outline(const std::string&, std::vector<std::vector<glm::vec2>>&) {}

bool PFont::create_font_atlas(const FontData&, Atlas&, const std::string&) { return false; }

void PFont::copy_atlas_to_rgba(const Atlas&, unsigned char*) {}

float PFont::get_text_width(const FontData&, const Atlas&, const std::string&) { return 0.0f; }

void PFont::generate_text_quads(const FontData&, const Atlas&, const std::string&, std::vector<TexturedQuad>&) {}

}  // namespace ostrel
