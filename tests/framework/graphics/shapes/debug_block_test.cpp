// The debug text block and the name mark, drawn on a graphics object that records the calls.
#include "framework/graphics/debug_block.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/runtime/settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_graphics.h"

namespace {

class CallRecordingGraphics : public kelvane_test::RecordingGraphics {
public:
    CallRecordingGraphics() : RecordingGraphics(200, 200) {}
    struct Line {
        std::string text;
        float x, y;
    };
    std::vector<Line> lines;
    std::vector<glm::vec4> rects;
    // Keeps the text and position in place of drawing, so the cases can check the layout exactly.
    void debug_text(const std::string& text, float x, float y) override { lines.push_back({text, x, y}); }
    void rect(float x, float y, float w, float h) override { rects.emplace_back(x, y, w, h); }
};

class DebugBlock : public LogCapture {
protected:
    CallRecordingGraphics graphics;
};

TEST_F(DebugBlock, AlignedLinesTenUnitsApart) {
    ostrel::debug_begin(0, 0);
    ostrel::debug_print("x", "1");
    ostrel::debug_end();  // no graphics yet
    ostrel::g = &graphics;
    // Starting a block drops the lines of the one before, so the "x" line printed without graphics
    // never shows up.
    ostrel::debug_begin(10, 20);
    ostrel::debug_end();  // empty block
    EXPECT_TRUE(graphics.lines.empty());
    ostrel::debug_print("fps", "60");
    ostrel::debug_print("frame", "12");
    ostrel::debug_end();
    // Ending again draws the same two lines once more, which makes four in all, with the last
    // equal to the second.
    ostrel::debug_end();  // the block is kept
    ASSERT_EQ(graphics.lines.size(), 4u);
    // Labels are padded to the longest in the block: "fps" gets two spaces to match the five
    // letters of "frame", then " : ".
    EXPECT_EQ(graphics.lines[0].text, "fps   : 60");
    EXPECT_EQ(graphics.lines[1].text, "frame : 12");
    EXPECT_EQ(graphics.lines[0].y, 20.0f);
    EXPECT_EQ(graphics.lines[1].y, 30.0f);
    EXPECT_EQ(graphics.lines[1].x, 10.0f);
    EXPECT_EQ(graphics.lines[3].text, graphics.lines[1].text);
    // The block outlives the case, so it is left empty for the next one.
    ostrel::debug_begin(0, 0);
}

TEST_F(DebugBlock, NameMarkCoversItsBoxOnTheDotGrid) {
    ostrel::draw_ostrel(0, 0, 4);  // no graphics: nothing
    ostrel::g = &graphics;
    for (int size : {1, 4}) {
        graphics.rects.clear();
        ostrel::draw_ostrel(3, 5, size);
        ASSERT_FALSE(graphics.rects.empty());
        float right = 0, bottom = 0;
        std::set<std::pair<float, float>> dots;
        for (const glm::vec4& r : graphics.rects) {
            EXPECT_EQ(r.z, static_cast<float>(size));
            EXPECT_EQ(r.w, static_cast<float>(size));
            // Offsets from the origin have to be whole multiples of the dot size.
            EXPECT_EQ(std::fmod(r.x - 3, static_cast<float>(size)), 0.0f);
            EXPECT_EQ(std::fmod(r.y - 5, static_cast<float>(size)), 0.0f);
            EXPECT_GE(r.x, 3.0f);
            EXPECT_GE(r.y, 5.0f);
            right = std::max(right, r.x + r.z);
            bottom = std::max(bottom, r.y + r.w);
            dots.insert({r.x, r.y});
        }
        // Six blocks of six columns, less the final blank one, make 35 dots. At size 4 the right
        // edge is 3 + 140 = 143 and the bottom is 5 + 28 = 33.
        EXPECT_EQ(right, 3.0f + 35.0f * size);
        EXPECT_EQ(bottom, 5.0f + 7.0f * size);
        // The set merges equal positions, so equal counts mean no dot is drawn twice.
        EXPECT_EQ(dots.size(), graphics.rects.size());
        // Every glyph column block (five dots then a blank) starts at x + 6 × size × k.
        for (const glm::vec4& r : graphics.rects) EXPECT_LT(static_cast<int>(r.x - 3) / size % 6, 5);
    }
}

}  // namespace
