// Files, paths and command-line arguments: the sketch folder, existence tests, searching folders and PATH,
// the executable's folder, listing a folder by extension, and key=value arguments.
//
// File-system failures (a folder that may not be searched or listed) never escape as exceptions: they are
// logged as a warning and read as "not found" or "nothing listed".
#pragma once

#include <string>
#include <vector>

namespace ostrel {

// The sketch folder as set by `set_sketch_path`; empty means the program's base folder stands in for it.
extern std::string sketch_path;

void set_sketch_path(const std::string& path);
// `sketch_path`, or the program's base folder (ending with '/') while it is empty.
std::string sketchPath();

// True only for an existing regular file / folder (links followed); every error reads as false.
bool file_exists(const std::string& path);
bool directory_exists(const std::string& path);

// The first folder + name under which anything exists; empty when none.
std::string find_file_in_paths(const std::vector<std::string>& folders, const std::string& name);
// The first folder of PATH + name under which anything exists; empty segments are skipped.
std::string find_in_environment_path(const std::string& name);
// The folder of the running executable, ending with '/'; empty on failure.
std::string get_executable_location();

// Appends the names of the folder's entries whose extension (".wav", dot included, case-sensitive) equals
// `extension`; "*", "*.*" or "" take every entry. With `sort` the whole vector is sorted afterwards.
void get_files(std::vector<std::string>& files, const std::string& folder, const std::string& extension = "*",
               bool sort = true);
std::vector<std::string> get_files(const std::string& folder, const std::string& extension = "*", bool sort = true);

// The text after the first '=' of an argument such as "--fps=60". Without '=' both throw
// std::invalid_argument("no '=' character found in argument."); the integer form also passes std::stoi's
// own exceptions on.
int get_int_from_argument(const std::string& argument);
std::string get_string_from_argument(const std::string& argument);

}  // namespace ostrel
