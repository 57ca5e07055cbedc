// The resource folder that holds the user's sample library, projects, recordings and remembered
// state, and the path joins the project and sample code write.
#pragma once

#include <string>

// The resource folder as given or defaulted; relative paths stay relative. Empty until the
// command line has been read.
extern std::string resource_path;

// Fills resource_path when it is still empty: the documents folder's "kelvane", else
// HOME (or USERPROFILE) + "Documents/kelvane", else the program's own folder.
void default_resource_path();
// resource_path joined with name.
std::string resource_file(const std::string& name);
// Path join: an absolute right side replaces the left; one "/" between the two otherwise.
std::string join_path(const std::string& left, const std::string& right);
// Whether `inner` is `outer` or lies inside it, links resolved as far as the paths exist. A folder on the way to
// `inner` that is `outer` by device and inode counts, so a second name for `outer` counts as `outer`.
bool path_lies_within(const std::string& inner, const std::string& outer);
// The local time as "%Y-%m-%d_%H-%M-%S", the stamp of untitled projects and recordings; empty
// when it cannot be formatted.
std::string local_time_stamp();
