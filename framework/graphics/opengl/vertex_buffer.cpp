/*
 * Keeps a list of vertices on the CPU and mirrors it into a GL buffer when it is drawn. Edits only
 * mark the list dirty; `draw` creates the GL objects on first use, uploads if needed and issues
 * the call, with a vertex array where supported and by setting the attributes each time otherwise.
 * Destroying or overwriting a buffer makes no GL call: its names go into a queue shared by all
 * instances, and `delete_queued_gl_objects` removes them later with a context current.
 */
#include "framework/graphics/opengl/vertex_buffer.h"

#include <SDL3/SDL_video.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "framework/console/console.h"
#include "framework/graphics/graphics_constants.h"
#include "framework/graphics/opengl/gl.h"
#include "framework/graphics/opengl/gl_diagnostics.h"
#include "framework/graphics/opengl/gl_state_cache.h"

namespace ostrel {

// Counting is off while this is null; whoever sets it must keep the target alive as long as
// buffers are drawn.
uint64_t* draw_generation_counter = nullptr;

void count_draw_generation() {
    if (draw_generation_counter != nullptr) ++*draw_generation_counter;
}

namespace {

// A vertex array and the context it lives in: unlike buffers, vertex arrays are not shared between contexts.
struct ContextName {
    uint32_t name;
    void* context;
};

// GL names of destroyed or overwritten buffers, deleted later on the drawing thread.
struct DeleteQueue {
    // Guards both lists, because buffers may be destroyed on a different thread from the one that
    // empties the queue.
    std::mutex mutex;
    std::vector<uint32_t> buffers;
    std::vector<ContextName> vertex_arrays;
};

// A local static is built on first use, so the queue exists even for a buffer released during
// static initialisation.
DeleteQueue& delete_queue() {
    static DeleteQueue queue;
    return queue;
}

}  // namespace

VertexBuffer::VertexBuffer() : draw_mode(OGL_get_draw_mode(TRIANGLES)) {}

VertexBuffer::VertexBuffer(VertexBuffer&& other) noexcept : draw_mode(GL_TRIANGLES) { take(other); }

VertexBuffer& VertexBuffer::operator=(VertexBuffer&& other) noexcept {
    // Without this test a self-assignment would queue its own live names for deletion and drop its
    // vertices.
    if (this == &other) return *this;
    // The old names must be queued before `take` overwrites them, or they would leak.
    release_gl_names();
    vertices = std::vector<Vertex>();
    take(other);
    return *this;
}

VertexBuffer::~VertexBuffer() { release_gl_names(); }

// Moves the state over and leaves `other` empty with zero names, so its destructor queues nothing
// and no name has two owners. The target must own no names when this is called.
void VertexBuffer::take(VertexBuffer& other) {
    vertices = std::move(other.vertices);
    vbo = std::exchange(other.vbo, 0);
    vao = std::exchange(other.vao, 0);
    vao_context = std::exchange(other.vao_context, nullptr);
    vao_supported = std::exchange(other.vao_supported, false);
    attributes_configured = std::exchange(other.attributes_configured, false);
    initialized = std::exchange(other.initialized, false);
    gpu_capacity = std::exchange(other.gpu_capacity, 0);
    dirty = std::exchange(other.dirty, false);
    transparent = std::exchange(other.transparent, false);
    draw_mode = std::exchange(other.draw_mode, static_cast<int32_t>(GL_TRIANGLES));
    // A moved-from vector is only guaranteed to be valid, not empty, so it is replaced by an empty
    // one.
    other.vertices = std::vector<Vertex>();
}

void VertexBuffer::release_gl_names() {
    // Any thread, with or without a context: the drawing thread deletes the names at its next flush or draw.
    if (vbo != 0 || vao != 0) {
        DeleteQueue& q = delete_queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        if (vbo != 0) q.buffers.push_back(vbo);
        // The context travels with the name, since the same number may denote a different vertex
        // array in another context.
        if (vao != 0) q.vertex_arrays.push_back({vao, vao_context});
    }
    vbo = 0;
    vao = 0;
    vao_context = nullptr;
    // With these flags and the capacity reset, the next use would generate new names, allocate a
    // store and set the attributes again.
    initialized = false;
    attributes_configured = false;
    gpu_capacity = 0;
}

// Needs a current context. Names are taken out under the lock and deleted after it is released, so
// other threads releasing buffers do not wait for the driver.
void VertexBuffer::delete_queued_gl_objects() {
    std::vector<uint32_t> buffers;
    std::vector<uint32_t> vertex_arrays;
    void* const current = SDL_GL_GetCurrentContext();
    {
        DeleteQueue& q = delete_queue();
        std::lock_guard<std::mutex> lock(q.mutex);
        buffers.swap(q.buffers);
        // Vertex arrays of another context wait until that context is current again.
        auto kept = q.vertex_arrays.begin();
        // Compacts the list in place: with A and C from the current context and B from another, A
        // and C are collected, B slides to the front and the erase below cuts off the rest.
        for (const ContextName& v : q.vertex_arrays) {
            if (v.context == current) {
                vertex_arrays.push_back(v.name);
            } else {
                *kept++ = v;
            }
        }
        q.vertex_arrays.erase(kept, q.vertex_arrays.end());
    }
    for (const uint32_t name : vertex_arrays) OGL_delete_vertex_array(name);
    for (const uint32_t name : buffers) OGL_delete_buffer(name);
}

size_t VertexBuffer::queued_gl_objects() {
    DeleteQueue& q = delete_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.buffers.size() + q.vertex_arrays.size();
}

void VertexBuffer::checkVAOSupport() {
    int32_t major = 0;
    int32_t minor = 0;
    OGL_get_version(major, minor);
    // Version 3.3 and later pass on the number alone; 3.2 and earlier must list the extension.
    if (major > 3 || (major == 3 && minor > 2)) {
        vao_supported = true;
        return;
    }
    // Core profiles return null for this query, hence the test before searching the string.
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    if (extensions != nullptr && std::strstr(reinterpret_cast<const char*>(extensions), "GL_ARB_vertex_array_object")) {
        vao_supported = true;
    }
}

bool VertexBuffer::init() {
    if (initialized) return true;
    // A context is needed from here on anyway, which makes this a good moment to empty the queue.
    delete_queued_gl_objects();
    checkVAOSupport();
    glGenBuffers(1, &vbo);
    if (vbo == 0) {
        error("Failed to generate VBO");
        return false;
    }
    if (vao_supported) {
        glGenVertexArrays(1, &vao);
        vao_context = SDL_GL_GetCurrentContext();
        if (vao == 0) {
            error("Failed to generate VAO");
            // The buffer is given back so that a failed attempt owns nothing and a later call can
            // start over.
            OGL_delete_buffer(vbo);
            vbo = 0;
            vao_supported = false;
            return false;
        }
    }
    initialized = true;
    return true;
}

void VertexBuffer::add_vertex(const Vertex& v) {
    vertices.push_back(v);
    dirty = true;
}

void VertexBuffer::add_vertices(const std::vector<Vertex>& list) {
    vertices.insert(vertices.end(), list.begin(), list.end());
    dirty = true;
}

// The GL store keeps its size; `draw` returns early for an empty list, so the old contents are not
// shown.
void VertexBuffer::clear() {
    vertices.clear();
    dirty = true;
}

// Without conversion the argument must already be a GL primitive mode.
void VertexBuffer::set_shape(int shape, bool convert) { draw_mode = convert ? OGL_get_draw_mode(shape) : shape; }

// Both sides are widened to signed 64 bits to match the signed capacity. If the slack were 100
// vertices and the capacity 1000, a list of 800 would keep its store and one of 799 would shrink
// it.
bool VertexBuffer::needs_buffer_shrink(size_t n) const {
    // Shrinks only when two slacks would stay empty: right after a reallocation for n, n - 1 is written in place.
    return static_cast<int64_t>(n) + 2 * static_cast<int64_t>(SLACK_VERTICES) < gpu_capacity;
}

bool VertexBuffer::needs_buffer_resize(size_t n) const {
    return static_cast<int64_t>(n) > gpu_capacity || needs_buffer_shrink(n);
}

// Expects this buffer to be bound to `GL_ARRAY_BUFFER`.
void VertexBuffer::upload_with_resize(size_t n, size_t bytes) {
    if (!needs_buffer_resize(n)) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
        return;
    }
    // The store is specified without data and only the n vertices are sent: the list holds no more than that.
    const uint64_t store = static_cast<uint64_t>(bytes) + static_cast<uint64_t>(growth_slack);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(store), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    // Counted in whole vertices, rounded down, so leftover bytes at the end are never taken for
    // room.
    gpu_capacity = static_cast<int32_t>(store / sizeof(Vertex));
}

void VertexBuffer::update() {
    if (!initialized && !init()) return;
    dirty = false;
    if (vertices.empty()) return;
    const bool with_vao = vao_supported && vao != 0;
    // Bound before the attributes are set, because the vertex array that is bound at that moment
    // is the one that records them.
    if (with_vao) OGL_bind_vertex_array(vao);
    if (vbo == 0) {
        error("Invalid VBO in update()");
        return;
    }
    OGL_bind_array_buffer(vbo);
    const size_t n = vertices.size();
    upload_with_resize(n, n * sizeof(Vertex));
    // Recorded once, in the vertex array when there is one: later reallocations keep the pointers.
    if (!attributes_configured) {
        attributes_configured = true;
        enable_vertex_attributes();
    }
    if (with_vao) OGL_bind_vertex_array(0);
    OGL_bind_array_buffer(0);
}

void VertexBuffer::draw() {
    if (!initialized && !init()) return;
    if (vertices.empty()) return;
    // Must come before the vertex array is bound below, since `update` ends by unbinding it.
    if (dirty) update();
    count_draw_generation();
    const GLsizei count = static_cast<GLsizei>(vertices.size());
    if (vao_supported) {
        if (vao == 0) return;
        // The vertex array already holds the attribute pointers and their buffer, so nothing else
        // has to be bound.
        OGL_bind_vertex_array(vao);
        glDrawArrays(static_cast<GLenum>(draw_mode), 0, count);
        OGL_bind_vertex_array(0);
        return;
    }
    if (vbo == 0) return;
    OGL_bind_array_buffer(vbo);
    // With no vertex array the pointers are global state: they are set for this buffer while it is
    // bound, and disabled afterwards so that they do not affect other draws.
    enable_vertex_attributes();
    glDrawArrays(static_cast<GLenum>(draw_mode), 0, count);
    disable_vertex_attributes();
    OGL_bind_array_buffer(0);
}

void VertexBuffer::enable_vertex_attributes() const {
    if (vbo == 0) {
        error("Attempting to set vertex attributes with invalid VBO");
        return;
    }
    OGL3_enable_vertex_attributes();
}

void VertexBuffer::OGL3_enable_vertex_attributes() {
    constexpr GLsizei stride = sizeof(Vertex);
    const GLint sizes[4] = {4, 4, 4, 3};
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(i);
        // The last argument is a byte offset into the bound array buffer. The four float
        // attributes start at 0, 16, 32 and 48, and the last has three components, so it ends at
        // byte 60.
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(i * 16u));
    }
    for (GLuint i = 4; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        // The two 16-bit values sit at 60 and 62 and complete a 64-byte vertex. The integer
        // variant passes them to the shader unconverted, so its inputs must be integers.
        glVertexAttribIPointer(i, 1, GL_UNSIGNED_SHORT, stride, reinterpret_cast<const void*>(60u + (i - 4) * 2u));
    }
}

void VertexBuffer::disable_vertex_attributes() const { OGL3_disable_vertex_attributes(); }

void VertexBuffer::OGL3_disable_vertex_attributes() {
    for (GLuint i = 0; i < 6; ++i) glDisableVertexAttribArray(i);
}

bool VertexBuffer::isContextValid() {
    // The order matters: `glGetString` may be called only once the functions are loaded and a
    // context is current.
    return OGL_functions_loaded() && SDL_GL_GetCurrentContext() != nullptr && glGetString(GL_VERSION) != nullptr;
}

}  // namespace ostrel
