// GL errors made visible: in debug builds a KHR_debug callback records every error the driver reports, so tests
// and `OGL_check_error` can say that none happened. Release builds install nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Debug builds with a driver that has debug output: installs the callback (errors only, reported synchronously)
// and returns true. Otherwise false.
bool OGL_install_debug_output();
// Whether the callback was installed (for the current context).
bool gl_debug_output_installed();

// Counts one GL error and keeps its text among the first few; true when it was kept (and so worth a log line).
bool record_gl_error(const std::string& text);
// GL errors recorded since start or the last `clear_gl_errors`.
uint64_t gl_error_count();
// The texts of the first recorded errors.
const std::vector<std::string>& gl_error_messages();
void clear_gl_errors();

}  // namespace ostrel
