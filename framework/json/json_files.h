// Reading JSON documents from files and writing trees to files.
//
// Every failure is one warning line and a null or false result; nothing throws past these functions.
// Saving a file is atomic: the old file stays intact unless the new text was written in full. A path that names a
// stream of the process (/dev/stdout, /dev/fd/N: see save_target.h) takes the text where the stream stands, and one
// that names a FIFO or a device (or a link to one) has the text written into it, as the other savers write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "framework/json/json_value.h"

namespace ostrel {

// A new object (owned by the caller) read from the file, or null. These two read any document the savers write,
// whatever its size and shape: neither the file nor its tree is bounded.
JSONObject* loadJSONObject(const std::string& path);
// A new array (owned by the caller) read from the file, or null.
JSONArray* loadJSONArray(const std::string& path);
// The bounded road, for a file a document names (a project's state): at most `max_bytes` of it are read, whatever
// size it declares (see read_file_bounded), and one that holds more is refused; its tree may take no more than
// json_tree_budget of its text, so a file of tiny values is refused too, after little more than that budget.
// `problem` (when given) says why nothing came back. `max_tree_bytes` lowers that budget: it is what the caller's
// process had left beside what it held before the read, and the text, held while its tree is built, comes off it.
// A tree refused for that, not for its own size, is named so: json_memory_left_problem, then "<N> bytes left beside
// what is held".
JSONObject* loadJSONObject(const std::string& path, uint64_t max_bytes, std::string* problem = nullptr,
                           uint64_t max_tree_bytes = UINT64_MAX);
inline constexpr const char* json_memory_left_problem = "its tree would take more than the ";
// Writes the tree's text (see serialize) to the file, or into the stream; true when it now holds it.
bool saveJSONObject(JSONObject* object, const std::string& path, int indent);
bool saveJSONArray(JSONArray* array, const std::string& path, int indent);

// The name a save of a file named `target_name` writes beside it before the rename.
std::string save_temp_name(const std::string& target_name, long pid, long counter);
// Whether the process that made a temporary file of that name is gone, so the file is left over.
bool save_temp_maker_gone(long pid);
// Whether `file_name` is the name a save of a file named `target_name` writes beside it before the
// rename: "." + target_name + ".tmp-" + process id + "-" + counter. Sets `pid` to that process id.
bool is_save_temp_name(const std::string& file_name, const std::string& target_name, long& pid);
// Removes the temporary files that interrupted saves of `path` by processes no longer running left
// beside it (only regular files of exactly that name pattern, only in that folder), with a console
// line for each; returns how many went.
int sweep_stale_save_temps(const std::string& path);

// Which permissions a file written whole ends with.
enum class WrittenMode {
    kept,   // those of the regular file it replaces; `mode` where it replaces none
    given,  // `mode`, whatever it replaces (a copy takes its source's, never those of what it renews)
};
// Writes a file whole or not at all: `fill` writes the content into a new file beside `path` (named as
// save_temp_name says) and returns 0 or an errno value; the file is synced, renamed to `path` and the
// folder synced. The new file is made with its final permissions, so it is never readable by more users
// than the result: as `written` says, those of the regular file it replaces (widened afterwards where the
// umask took bits, when the file system lets it), else `mode` under the umask. A link at `path` is
// replaced, not followed. On failure nothing is left behind and the result names the cause.
std::error_code write_file_whole(const std::string& path, const std::function<int(int fd)>& fill, mode_t mode = 0666,
                                 WrittenMode written = WrittenMode::kept);
// write_file_whole with `text` as the whole content.
std::error_code write_text_whole(const std::string& path, std::string_view text, mode_t mode = 0666);
// Makes what was made or renamed in the folder durable; errors are ignored (nothing is lost by them).
void sync_folder(const std::string& folder);

// The file a JSON file name refers to: for now the name as given, relative to the working folder.
std::string json_file_path(const std::string& path);

}  // namespace ostrel
