// A GL function table that records every call instead of drawing, for tests that run without a context.
// `install` empties the table, fills the members these tests use with recorders and clears the journal.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/graphics/opengl/gl_functions.h"

namespace fake_gl {

// Every call in order, as "glName arg arg ...".
inline std::vector<std::string>& calls() {
    // A static inside an inline function is one object for the whole program, however many sources
    // include this header. The recorders need that: lambdas used as plain function pointers cannot
    // capture a journal, so they reach it through this function.
    static std::vector<std::string> journal;
    return journal;
}

// Answers of the query fakes.
inline std::map<std::string, GLint>& uniform_locations() {
    // Locations by uniform name. A name without an entry is answered with -1, as GL does for a
    // uniform that is not active.
    static std::map<std::string, GLint> locations;
    return locations;
}
inline std::map<GLenum, std::string>& strings() {
    // The fake glGetString hands out pointers into these strings, so they hold only until the
    // entry is changed or the map is cleared.
    static std::map<GLenum, std::string> texts;
    return texts;
}
inline std::map<GLenum, std::vector<GLfloat>>& floats() {
    // A query copies the whole vector, so give as many values as GL would return, such as two for
    // a range; the caller's buffer must have room for them.
    static std::map<GLenum, std::vector<GLfloat>> values;
    return values;
}
inline std::map<GLenum, GLint>& integers() {
    static std::map<GLenum, GLint> values;
    return values;
}
inline std::vector<GLenum>& pending_errors() {
    // Errors waiting to be fetched, the oldest first.
    static std::vector<GLenum> errors;
    return errors;
}

// Joins the name and the arguments with single spaces, so a name with 3553 and 7 becomes
// "glBindTexture 3553 7". Enums appear as decimal numbers.
template <typename... Args>
void record(const char* name, Args... args) {
    std::ostringstream line;
    line << name;
    ((line << ' ' << args), ...);
    calls().push_back(line.str());
}

// How many recorded calls start with `prefix` ("glBindTexture" or "glBindTexture 3553 7").
inline size_t count(std::string_view prefix) {
    size_t n = 0;
    for (const std::string& c : calls()) {
        // The match must end at a space or at the end of the call, so "glBindBuffer" does not
        // count "glBindBufferRange". The character after the prefix is read only when the sizes
        // differ, which after a match means the call is longer.
        if (c.compare(0, prefix.size(), prefix) == 0 && (c.size() == prefix.size() || c[prefix.size()] == ' ')) {
            ++n;
        }
    }
    return n;
}

// Call this before setting answers, because it clears them along with the journal. Table members
// that are not assigned below keep their default value, so code under test that needs another
// function needs a recorder added here.
inline void install() {
    ostrel::GLFunctions& gl = ostrel::gl_functions;
    gl = ostrel::GLFunctions{};
    calls().clear();
    uniform_locations().clear();
    strings().clear();
    floats().clear();
    integers().clear();
    pending_errors().clear();
    gl.glEnable = [](GLenum cap) { record("glEnable", cap); };
    gl.glDisable = [](GLenum cap) { record("glDisable", cap); };
    // The answer is GL_TRUE whatever was enabled or disabled before; the fake keeps no state of
    // its own.
    gl.glIsEnabled = [](GLenum cap) -> GLboolean {
        record("glIsEnabled", cap);
        return GL_TRUE;
    };
    gl.glCullFace = [](GLenum mode) { record("glCullFace", mode); };
    gl.glBlendFuncSeparate = [](GLenum a, GLenum b, GLenum c, GLenum d) { record("glBlendFuncSeparate", a, b, c, d); };
    gl.glBlendEquationSeparate = [](GLenum a, GLenum b) { record("glBlendEquationSeparate", a, b); };
    // GLboolean is a character type and would be streamed as a raw character; as an int it gives
    // "glDepthMask 1".
    gl.glDepthMask = [](GLboolean on) { record("glDepthMask", static_cast<int>(on)); };
    gl.glDepthFunc = [](GLenum f) { record("glDepthFunc", f); };
    gl.glUseProgram = [](GLuint p) { record("glUseProgram", p); };
    gl.glBindVertexArray = [](GLuint v) { record("glBindVertexArray", v); };
    gl.glBindBuffer = [](GLenum t, GLuint b) { record("glBindBuffer", t, b); };
    gl.glBindBufferRange = [](GLenum t, GLuint i, GLuint b, GLintptr o, GLsizeiptr s) {
        record("glBindBufferRange", t, i, b, o, s);
    };
    gl.glActiveTexture = [](GLenum unit) { record("glActiveTexture", unit); };
    gl.glBindTexture = [](GLenum t, GLuint id) { record("glBindTexture", t, id); };
    gl.glBindFramebuffer = [](GLenum t, GLuint f) { record("glBindFramebuffer", t, f); };
    gl.glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) { record("glViewport", x, y, w, h); };
    // Only the first id is written, so deleting 5 and 6 gives "glDeleteTextures 2 5". The id is
    // read whatever n is, so the array needs at least one element. The other delete recorders with
    // a count work the same way.
    gl.glDeleteTextures = [](GLsizei n, const GLuint* ids) { record("glDeleteTextures", n, ids[0]); };
    gl.glDeleteFramebuffers = [](GLsizei n, const GLuint* ids) { record("glDeleteFramebuffers", n, ids[0]); };
    gl.glDeleteVertexArrays = [](GLsizei n, const GLuint* ids) { record("glDeleteVertexArrays", n, ids[0]); };
    gl.glDeleteBuffers = [](GLsizei n, const GLuint* ids) { record("glDeleteBuffers", n, ids[0]); };
    gl.glDeleteProgram = [](GLuint p) { record("glDeleteProgram", p); };
    gl.glGetIntegerv = [](GLenum name, GLint* out) {
        record("glGetIntegerv", name);
        const auto found = integers().find(name);
        *out = found != integers().end() ? found->second : 0;
    };
    gl.glGetFloatv = [](GLenum name, GLfloat* out) {
        record("glGetFloatv", name);
        const auto found = floats().find(name);
        // Without an entry the caller's values stay untouched, unlike glGetIntegerv, which writes
        // 0.
        if (found == floats().end()) return;
        for (size_t i = 0; i < found->second.size(); ++i) out[i] = found->second[i];
    };
    gl.glGetString = [](GLenum name) -> const GLubyte* {
        record("glGetString", name);
        const auto found = strings().find(name);
        // A null answer stands for a context that gives no text.
        return found != strings().end() ? reinterpret_cast<const GLubyte*>(found->second.c_str()) : nullptr;
    };
    // Hands out one waiting error per call and then GL_NO_ERROR, so a loop that drains the errors
    // ends. It is not journaled, so error checks do not show up in comparisons of the calls.
    gl.glGetError = []() -> GLenum {
        if (pending_errors().empty()) return GL_NO_ERROR;
        const GLenum e = pending_errors().front();
        pending_errors().erase(pending_errors().begin());
        return e;
    };
    gl.glGetUniformLocation = [](GLuint program, const GLchar* name) -> GLint {
        record("glGetUniformLocation", program, name);
        const auto found = uniform_locations().find(name);
        return found != uniform_locations().end() ? found->second : -1;
    };
    gl.glUniform1i = [](GLint l, GLint v) { record("glUniform1i", l, v); };
    gl.glUniform2i = [](GLint l, GLint a, GLint b) { record("glUniform2i", l, a, b); };
    gl.glUniform1f = [](GLint l, GLfloat v) { record("glUniform1f", l, v); };
    gl.glUniform2f = [](GLint l, GLfloat a, GLfloat b) { record("glUniform2f", l, a, b); };
    // The array forms record the location and the count but not the values, so a test cannot check
    // the values through the journal.
    gl.glUniform2fv = [](GLint l, GLsizei n, const GLfloat*) { record("glUniform2fv", l, n); };
    gl.glUniform3fv = [](GLint l, GLsizei n, const GLfloat*) { record("glUniform3fv", l, n); };
    gl.glUniform4fv = [](GLint l, GLsizei n, const GLfloat*) { record("glUniform4fv", l, n); };
    gl.glUniformMatrix3fv = [](GLint l, GLsizei n, GLboolean, const GLfloat*) { record("glUniformMatrix3fv", l, n); };
    gl.glUniformMatrix4fv = [](GLint l, GLsizei n, GLboolean, const GLfloat*) { record("glUniformMatrix4fv", l, n); };
}

}  // namespace fake_gl
