// A list of `Vertex` records kept in main memory and mirrored in one OpenGL array buffer, so that geometry that
// does not change every frame is uploaded once and drawn with a single draw call. GL objects are made lazily on
// the first upload or draw; the object itself can be made, filled, moved and destroyed on any thread and without
// a context: its GL names are queued and deleted on the drawing thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/vertex.h"

namespace ostrel {

// The counter read-back compares to skip an unchanged colour buffer. The OpenGL graphics points it at its own;
// while it is null nothing counts.
extern uint64_t* draw_generation_counter;
void count_draw_generation();

class VertexBuffer {
public:
    // Spare vertices given to the GPU store whenever it is (re)allocated.
    static constexpr int32_t SLACK_VERTICES = 16384;

    VertexBuffer();
    VertexBuffer(VertexBuffer&& other) noexcept;
    VertexBuffer& operator=(VertexBuffer&& other) noexcept;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;
    ~VertexBuffer();

    // Creates the GL names once; false (with an error logged) leaves the object uninitialised for a retry.
    bool init();
    void checkVAOSupport();
    void add_vertex(const Vertex& v);
    void add_vertices(const std::vector<Vertex>& list);
    // Empties the list, keeping its storage; the GPU store is untouched until the next non-empty upload.
    void clear();
    // A framework shape kind when `convert` is set, else already a GL primitive mode.
    void set_shape(int shape, bool convert);
    // Uploads the list.
    void update();
    // Uploads when dirty and issues one draw call with whatever program the caller has bound.
    void draw();
    void enable_vertex_attributes() const;
    void disable_vertex_attributes() const;
    static void OGL3_enable_vertex_attributes();
    static void OGL3_disable_vertex_attributes();
    bool needs_buffer_resize(size_t n) const;
    bool needs_buffer_shrink(size_t n) const;
    // Uploads n vertices (bytes = n × 64) into the bound array buffer, reallocating the store when needed.
    void upload_with_resize(size_t n, size_t bytes);
    // Whether a GL context is current with a usable GL table.
    static bool isContextValid();

    // Deletes the GL names queued by destructors and move assignments; drawing thread, context current.
    static void delete_queued_gl_objects();
    // Names waiting for deletion (for tests).
    static size_t queued_gl_objects();

    int32_t growth_slack = SLACK_VERTICES * static_cast<int32_t>(sizeof(Vertex));
    std::vector<Vertex> vertices;
    uint32_t vbo = 0;
    uint32_t vao = 0;
    bool vao_supported = false;
    bool attributes_configured = false;
    bool initialized = false;
    int32_t gpu_capacity = 0;  // vertices
    bool dirty = false;
    bool transparent = false;  // set by the owner: any vertex alpha below 1
    int32_t draw_mode;
    void* vao_context = nullptr;  // the context `vao` was made in (SDL_GLContext)

private:
    // Queues this object's GL names for deletion and forgets them.
    void release_gl_names();
    // Takes every member but `growth_slack` from `other` and leaves it like a new object.
    void take(VertexBuffer& other);
};

}  // namespace ostrel
