#include "framework/graphics/opengl/gl_debug_output.h"

#include "framework/console/console.h"
#include "framework/graphics/opengl/gl.h"

namespace ostrel {

namespace {

// Enough texts to see what went wrong without a flood when an error repeats every frame.
constexpr size_t kept_messages = 16;

uint64_t error_count = 0;
std::vector<std::string> messages;
bool installed = false;

#ifndef NDEBUG
void APIENTRY on_debug_message(GLenum source, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                               const void*) {
    // A source that does not compile is the shader's author's error, reported with its log by PShader.
    if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER || message == nullptr) return;
    const std::string text = length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message);
    if (record_gl_error(text)) error("'OpenGL' :: ", text);
}
#endif

}  // namespace

bool OGL_install_debug_output() {
#ifndef NDEBUG
    if (glDebugMessageCallback == nullptr || glDebugMessageControl == nullptr) return false;
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous: the callback runs inside the failing call, on this thread, so nothing needs a lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(on_debug_message, nullptr);
    installed = true;
    return true;
#else
    return false;
#endif
}

bool record_gl_error(const std::string& text) {
    ++error_count;
    if (messages.size() >= kept_messages) return false;
    messages.push_back(text);
    return true;
}

bool gl_debug_output_installed() { return installed; }

uint64_t gl_error_count() { return error_count; }

const std::vector<std::string>& gl_error_messages() { return messages; }

void clear_gl_errors() {
    error_count = 0;
    messages.clear();
}

}  // namespace ostrel
