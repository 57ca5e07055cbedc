// What the renderer counts per frame, the frozen snapshot callers read, and its console dump.
#include "framework/console/console.h"
#include "framework/graphics/opengl/ushape_renderer_opengl3.h"

namespace ostrel {

// Instanced shapes count as opaque whatever their transparency and leave early, so they are
// missing from the lit, flat, point and line counts.
void UShapeRendererOpenGL_3::count_submission(const UShape& shape) {
    Counters& c = counters;
    ++c.submitted;
    // Counted before the early return, so textured instances are included.
    if (texture_of(shape) != 0) ++c.textured;
    if (shape.instance_kind != INSTANCE_NONE) {
        ++c.opaque;
        ++c.instanced;
        return;
    }
    ++(shape.transparent ? c.transparent : c.opaque);
    ++(shape.light_enabled ? c.lit : c.flat);
    // Goes by the shape's original mode, even when the shape processor has set another mode for
    // drawing.
    if (is_point_type(shape)) ++c.points;
    if (is_line_type(shape)) ++c.lines;
}

void UShapeRendererOpenGL_3::count_added_shape() {
    // Added only to an opaque, flat, untextured fill, and counted as one.
    ++counters.submitted;
    ++counters.opaque;
    ++counters.flat;
}

// Publishes the totals gathered since the previous call, so callers read a completed frame while
// the next one is being counted.
void UShapeRendererOpenGL_3::begin_frame() {
    const auto now = std::chrono::steady_clock::now();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_frame_time).count();
    const float interval = static_cast<float>(nanoseconds) / 1e9f;
    last_frame_time = now;
    FrameStatistics& f = frame_info;
    // An interval of 20 ms is 0.02 s and gives 50 frames per second. Two calls within the clock's
    // resolution give an interval of zero, reported as 0 instead of dividing by it.
    f.frames_per_second = interval > 0.0f ? 1.0f / interval : 0.0f;
    f.shapes_submitted = counters.submitted;
    f.opaque_shapes = counters.opaque;
    f.transparent_shapes = counters.transparent;
    f.instanced_shapes = counters.instanced;
    f.light_shapes = counters.lit;
    f.point_and_line_shapes = counters.points + counters.lines;
    f.line_shapes = counters.lines;
    f.textured_shapes = counters.textured;
    f.draw_calls = counters.draw_calls;
    f.flush_microseconds = static_cast<float>(counters.flush_microseconds);
    f.bytes_uploaded = counters.bytes_uploaded;
    f.stream_buffer_bytes = vertex_stream.byte_size + instance_stream.byte_size;
    // Has to follow the copies above, or the snapshot would be all zeros.
    counters = Counters{};
}

// The first half prints the live counters, which `begin_frame` clears, so it has to be called
// before that to describe the frame. The second half takes the lengths of the lists passed in.
void UShapeRendererOpenGL_3::print_frame_info(const std::vector<UShape>& points, const std::vector<UShape>& lines,
                                              const std::vector<UShape>& triangles) {
    const std::string heavy = separator(true, 46);
    const std::string light = separator(false, 46);
    auto line = [](const char* label, uint64_t value) { console(format_label(label, 39), value); };
    console(heavy);
    console("FRAME_INFO");
    console(heavy);
    console("SHAPES SUBMITTED");
    console(light);
    line("total_shapes", counters.submitted);
    console(light);
    line("opaque_shapes", counters.opaque);
    line("transparent_shapes", counters.transparent);
    console(light);
    line("flat_shapes", counters.flat);
    line("light_shapes", counters.lit);
    console(light);
    line("textured_shapes", counters.textured);
    line("point_shapes", counters.points);
    line("line_shapes", counters.lines);
    console(light);
    console("SHAPES PROCESSED");
    console(light);
    line("point_shapes", points.size());
    line("line_shapes", lines.size());
    line("triangle_shapes", triangles.size());
    console(light);
    line("draw_calls_per_frame", draw_calls);
    console("( excl. custom vertex buffer )");
    console(heavy);
}

}  // namespace ostrel
