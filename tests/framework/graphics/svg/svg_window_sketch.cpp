// Draws the shape groups loadShape makes of the SVG files named on the command line through the renderer, for
// svg_raster_check.py --window: each in black with its own alpha on white, six times its size, six to a row in
// cells of 112 pixels from (8, 8); saves the third frame to the file of --save=PATH and quits.
#include <memory>
#include <string>
#include <vector>

#include "framework/ostrel.h"

namespace {

std::vector<std::string> files;
std::string save_path;
std::vector<std::unique_ptr<ostrel::PShape>> groups;

// Every colour of the group's children made black, alpha kept: how dark a pixel is tells its coverage.
void blacken(ostrel::PShape* group) {
    for (int c = 0; c < group->getChildCount(); ++c) {
        ostrel::PShape* child = group->getChild(c);
        for (int i = 0; i < static_cast<int>(child->vertices.size()); ++i) {
            child->setFill(i, child->getFill(i) & 0xff000000u);
        }
        if (child->stroke_enabled) child->setStroke(child->getStroke(0) & 0xff000000u);
    }
}

}  // namespace

void arguments(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.rfind("--save=", 0) == 0) {
            save_path = arg.substr(7);
        } else {
            files.push_back(arg);
        }
    }
}

void settings() { ostrel::size(688, 464); }

void setup() {
    for (const std::string& file : files) {
        groups.emplace_back(ostrel::loadShape(file));
        if (groups.back()) blacken(groups.back().get());
    }
}

void draw() {
    ostrel::PGraphics& g = *ostrel::g;
    g.background(255.0f);
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i]) continue;
        g.pushMatrix();
        g.translate(8.0f + 112.0f * static_cast<float>(i % 6), 8.0f + 112.0f * static_cast<float>(i / 6), 0.0f);
        g.scale(6.0f);
        groups[i]->draw(&g);
        g.popMatrix();
    }
    if (ostrel::frameCount == 3) {
        ostrel::saveFrame(save_path);
        ostrel::request_shutdown = true;
    }
}

void shutdown() { groups.clear(); }

OSTREL_MAIN
