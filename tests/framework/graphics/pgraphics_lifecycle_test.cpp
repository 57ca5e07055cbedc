// The graphics object with the CPU back end: frame calls, hints, density, the texture queue across threads,
// the save slots, light snapshots and the pixel mirror at density 1 and 2.
#include <gtest/gtest.h>

#include <thread>

#include "framework/graphics/pgraphics.h"
#include "framework/runtime/settings.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/log_capture.h"

namespace {

using namespace ostrel;

// Records what the graphics object hands over.
class JournalRenderer : public UShapeRenderer {
public:
    // Kept in call order, since the frame test compares the whole sequence and not just which
    // calls occurred.
    std::vector<std::string> calls;
    std::vector<UShape> shapes;
    void flush(const glm::mat4&, const glm::mat4&) override { calls.push_back("flush"); }
    void init(PGraphics*, const std::vector<PShader*>&) override {}
    void submit_shape(UShape& shape) override {
        calls.push_back("submit");
        // Takes the shape over, so the test can look at it after the graphics object has gone on
        // to later calls.
        shapes.push_back(std::move(shape));
    }
    void set_shader_program(PShader*, ShaderProgramType) override {}
    void begin_frame() override { calls.push_back("begin_frame"); }
};

using Lifecycle = LogCapture;

// The three flags are the state after the hint, not the change it makes. One graphics object runs
// through the whole table, so row order matters: 167 shows that GPU copy is switched off only
// because 166 has just switched it on.
struct HintCase {
    uint16_t code;
    bool depth_test, gpu_copy, depth_sort;
    bool flushes;
};

TEST_F(Lifecycle, HintTable) {
    const HintCase cases[] = {
        {162, true, false, false, false},  {163, false, false, false, false}, {166, false, true, false, false},
        {167, false, false, false, false}, {168, false, false, true, true},   {169, false, false, false, true},
        {164, false, false, false, false}, {165, false, false, false, false},
    };
    fakes::CpuGraphics graphics(4, 4);
    JournalRenderer renderer;
    graphics.shape_renderer = &renderer;
    for (const HintCase& c : cases) {
        // Drops the calls of the row before, so that any entry left after `hint` was caused by
        // this code. In the table only 168 and 169, which toggle depth sorting, flush.
        renderer.calls.clear();
        graphics.hint(c.code);
        EXPECT_EQ(graphics.depth_test_enabled, c.depth_test) << c.code;
        EXPECT_EQ(graphics.gpu_copy_enabled, c.gpu_copy) << c.code;
        EXPECT_EQ(graphics.sort_transparent_triangles, c.depth_sort) << c.code;
        EXPECT_EQ(!renderer.calls.empty(), c.flushes) << c.code;
    }
}

TEST_F(Lifecycle, TexturesQueuedFromFourThreadsAreDeletedOnceAtTheNextFlush) {
    fakes::CpuGraphics graphics(4, 4);
    // 0 and -1 are not accepted as textures: the total of exactly 1000 below leaves no room for
    // them.
    graphics.queue_texture_delete(0);
    graphics.queue_texture_delete(-1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&graphics, t] {
            // Thread t queues 1 + 250t to 250 + 250t, so thread 3 ends at 1000. The ranges do not
            // overlap, and a lost or doubled id shows up as a gap or a repeat after sorting.
            for (int i = 0; i < 250; ++i) graphics.queue_texture_delete(1 + t * 250 + i);
        });
    }
    // All threads must be done before the flush, or ids queued late would miss the count.
    for (std::thread& t : threads) t.join();
    graphics.flush();
    std::vector<int> deleted = graphics.deleted_ids;
    // The order between threads is up to the scheduler, so a sorted copy is compared.
    std::sort(deleted.begin(), deleted.end());
    ASSERT_EQ(deleted.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(deleted[static_cast<size_t>(i)], i + 1);
    // The first flush has to empty the queue; deleting an id twice could hit a texture that was
    // since given the same id.
    graphics.flush();
    EXPECT_EQ(graphics.deleted_ids.size(), 1000u);

    graphics.queue_texture_delete(5);
    graphics.queue_texture_delete(3);
    graphics.queue_texture_delete(9);
    // Clearing after the three calls is harmless because queueing alone deletes nothing. From a
    // single thread the order 5, 3, 9 is kept.
    graphics.deleted_ids.clear();
    graphics.process_deferred_texture_deletes();
    EXPECT_EQ(graphics.deleted_ids, (std::vector<int>{5, 3, 9}));
}

TEST_F(Lifecycle, PixelDensityAcceptsOneToEight) {
    fakes::CpuGraphics graphics(4, 4);
    graphics.pixelDensity(2);
    EXPECT_EQ(graphics.displayDensity(), 2);
    // Values on both sides of the range are refused with one warning each, and the density stays
    // at 2.
    for (const int bad : {0, -1, 9, 256}) graphics.pixelDensity(bad);
    EXPECT_EQ(graphics.displayDensity(), 2);
    EXPECT_EQ(warnings.size(), 4u);
}

TEST_F(Lifecycle, EnsurePixelBufferChecksTheFramebuffer) {
    fakes::CpuGraphics graphics(200, 100, 2);
    ASSERT_TRUE(graphics.ensure_pixel_buffer());
    // The length counts device pixels, (200 x 2) x (100 x 2) = 80000, while `width` stays at the
    // logical 200.
    EXPECT_EQ(graphics.pixel_buffer_length, 80000u);
    EXPECT_EQ(graphics.width, 200.0f);
    uint32_t* array = graphics.pixels;
    EXPECT_TRUE(graphics.ensure_pixel_buffer());
    // When the size still fits, the array is kept, so pointers to it and edits in it survive a
    // repeated call.
    EXPECT_EQ(graphics.pixels, array);
    // Changes the framebuffer behind the buffer's back. The call reports the two sizes, 400x200
    // against 300x200, and fails.
    graphics.framebuffer.width = 300;
    graphics.framebuffer.height = 200;
    EXPECT_FALSE(graphics.ensure_pixel_buffer());
    EXPECT_EQ(errors, std::vector<std::string>{"'ensure_pixel_buffer' :: pixel buffer size (400x200) does not "
                                               "match framebuffer size (300x200)"});
    fakes::CpuGraphics empty(0, 10);
    EXPECT_FALSE(empty.ensure_pixel_buffer());
}

class Mirror : public Lifecycle, public ::testing::WithParamInterface<int> {};

TEST_P(Mirror, LoadAndUpdatePixelsReachTheFramebuffer) {
    const int d = GetParam();
    fakes::CpuGraphics graphics(6, 4, d);
    // Row 3d, column 5, with rows 6d pixels long: index 23 at density 1 and 77 at density 2. It is
    // written to the framebuffer alone, so it can reach `pixels` only through loadPixels.
    graphics.framebuffer_pixels[static_cast<size_t>(3 * d * 6 * d + 5)] = 0xFF112233u;
    graphics.loadPixels();
    ASSERT_NE(graphics.pixels, nullptr);
    EXPECT_EQ(graphics.pixels[3 * d * 6 * d + 5], 0xFF112233u);
    graphics.pixels[0] = 0xFFABCDEFu;
    graphics.updatePixels();
    EXPECT_EQ(graphics.framebuffer_at(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(graphics.calls.back(), "colorbuffer_up 0 0 " + std::to_string(6 * d) + " " + std::to_string(4 * d));

    // Pixel operations go through the same hooks, in device pixels.
    graphics.filter(INVERT);
    // Each colour byte is subtracted from 0xFF, so AB, CD, EF become 54, 32, 10; the alpha byte
    // stays.
    EXPECT_EQ(graphics.framebuffer_at(0, 0), 0xFF543210u);
    std::unique_ptr<PImage> copied(graphics.copy());
    // The copy reports logical size at both densities, although the filter worked on 6d x 4d
    // pixels.
    EXPECT_EQ(copied->width, 6.0f);
    EXPECT_EQ(copied->height, 4.0f);
    if (d == 1) {
        EXPECT_EQ(copied->pixels[0], 0xFF543210u);
    }
}

INSTANTIATE_TEST_SUITE_P(Densities, Mirror, ::testing::Values(1, 2));

TEST_F(Lifecycle, FrameCallsAndSubmission) {
    fakes::CpuGraphics graphics(4, 4);
    JournalRenderer renderer;
    graphics.shape_renderer = &renderer;
    PImage texture(2, 2);
    texture.texture_id = 4;
    graphics.current_texture = &texture;
    graphics.push_texture_id();
    // There is one save slot. The second push warns and leaves the first save in place.
    graphics.push_texture_id();
    EXPECT_EQ(warnings, std::vector<std::string>{"unbalanced texture id *push*/pop"});
    graphics.lights_enabled = true;
    // Set so that it can be told from the weight of 1 that the shapes carry: mesh does not hand on
    // the current stroke weight.
    graphics.stroke_state.stroke_weight = 9.0f;
    auto* buffer = reinterpret_cast<VertexBuffer*>(&renderer);  // only passed through
    graphics.mesh(buffer);
    graphics.mesh(buffer);
    // Shapes refer to light snapshots by index. Two meshes under unchanged lights share snapshot
    // 0; the new light count makes the third one take snapshot 1.
    graphics.light_state.light_count = 1;
    graphics.mesh(buffer);
    ASSERT_EQ(renderer.shapes.size(), 3u);
    EXPECT_EQ(renderer.shapes[0].light_state_index, 0);
    EXPECT_EQ(renderer.shapes[1].light_state_index, 0);
    EXPECT_EQ(renderer.shapes[2].light_state_index, 1);
    EXPECT_EQ(renderer.shapes[0].texture_id, 4);
    EXPECT_EQ(renderer.shapes[0].stroke.stroke_weight, 1.0f);
    EXPECT_EQ(renderer.shapes[0].stroke.stroke_join, 52);
    EXPECT_TRUE(renderer.shapes[0].filled);
    graphics.mesh(nullptr);
    EXPECT_EQ(renderer.shapes.size(), 3u);

    // Ending the frame turns lighting off and drops the snapshots but keeps the light count. It
    // also restores the saved texture and frees the slot, which is why the pop that follows warns.
    graphics.endDraw();
    EXPECT_FALSE(graphics.lights_enabled);
    EXPECT_EQ(graphics.light_state.light_count, 1);
    EXPECT_TRUE(graphics.light_snapshots.empty());
    EXPECT_EQ(graphics.current_texture, &texture);
    EXPECT_FALSE(graphics.texture_saved);
    graphics.pop_texture_id();
    EXPECT_EQ(warnings.back(), "unbalanced texture id push/*pop*");

    // In this mode a mesh is drawn at once: its submit is followed directly by a flush rather than
    // waiting for the end of the frame.
    graphics.render_mode = RENDER_MODE_IMMEDIATELY;
    renderer.calls.clear();
    graphics.beginDraw();
    graphics.mesh(buffer);
    // The frame start's perspective and the two camera calls each flush before the shape.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"begin_frame", "flush", "flush", "flush", "submit", "flush"}));
    // `texture` was declared after `graphics` and is destroyed before it, so the pointer is
    // dropped first.
    graphics.current_texture = nullptr;
}

TEST_F(Lifecycle, StrokeSlotKeepsTheFirstSave) {
    fakes::CpuGraphics graphics(4, 4);
    graphics.color_stroke = glm::vec4(1, 0, 0, 1);
    graphics.push_stroke();
    graphics.color_stroke = glm::vec4(0, 1, 0, 1);
    graphics.stroke_enabled = false;
    // The second save would hold green and a disabled stroke. It is refused with a warning, so the
    // pop brings back red and the enabled stroke.
    graphics.push_stroke();
    EXPECT_EQ(warnings, std::vector<std::string>{"unbalanced stroke stack *push*/pop"});
    graphics.pop_stroke();
    EXPECT_EQ(graphics.color_stroke, glm::vec4(1, 0, 0, 1));
    EXPECT_TRUE(graphics.stroke_enabled);
    graphics.pop_stroke();  // nothing saved: silent
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
