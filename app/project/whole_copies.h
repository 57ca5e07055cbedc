// Copies that land whole or not at all: a sample or a project folder is copied under a temporary
// sibling name that no sample scan or project listing shows, and renamed into place when whole. What
// a crash or a power cut leaves of such a copy is swept later; nothing else is ever removed.
#pragma once

#include <string>
#include <system_error>

// A name beside path that nothing is at yet: "." + file name + ".tmp-" + process id + "-" + counter,
// the pattern of the state file's saves.
std::string temporary_sibling(const std::string& path);
// Copies the file `from` to `to` by way of a temporary sibling; a file at `to` is replaced only at
// the rename, so `to` is never seen cut short. On failure nothing is left behind.
void copy_file_whole(const std::string& from, const std::string& to, std::error_code& ec);
// Removes the folders in `folder` that interrupted copies of projects (".kelvane" folders) by
// processes no longer running left; returns how many went.
int sweep_interrupted_project_copies(const std::string& folder);
// The same for the sample files that interrupted copies left in a project's samples folder.
int sweep_interrupted_sample_copies(const std::string& folder);
// Whether the file is shorter than its WAV (RIFF) header says, or too short to hold one.
bool cut_short(const std::string& path);
// Whether the file `part` holds the first bytes of the file `whole`, and fewer of them.
bool is_cut_from(const std::string& part, const std::string& whole);
