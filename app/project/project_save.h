// Saving projects: the live scene into a folder's "project.json" plus copies of the library samples
// it uses, and the two save actions that decide the folder (in place, renamed, copied to a new
// name, or a fresh untitled folder). Every failed save falls back to saving as a new project.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

struct KelvaneSamplerList;

// The folder name for a typed project name, or empty when the name is unusable.
std::string sanitize_project_name(std::string name);
// parent/name.kelvane, absolute and lexically normal.
std::string project_folder_for_name(const std::string& parent, const std::string& name);
// The first free "untitled-<local time>[-n].kelvane" path inside folder.
std::string untitled_project_path(const std::string& folder);
// Copies a project folder recursively under a temporary name, synced, renamed to `to` when whole and never
// over anything at `to`. When `to` is taken by then, the copy takes the names `another_name` gives until
// one is free, or fails without it (`taken` tells). Returns where the copy went, or empty on failure.
std::string copy_project(const std::string& from, const std::string& to, bool* taken = nullptr,
                         const std::function<std::string()>& another_name = {});
// Copies the named library samples the project does not hold yet, or holds cut short, into its "samples"
// folder, each whole or not at all; returns the names of those it does not hold afterwards (copies that
// failed, and samples that the library does not hold or cannot be read for). Only what `loaded` took from the
// library is copied in: a name it left out (one that did not fit) or that the project brought (whose own file a
// copy of the project lacks) is never filled from the library, and is returned.
std::vector<std::string> copy_project_samples(const std::string& project_folder, const std::string& library_folder,
                                              const std::set<std::string>& names, const KelvaneSamplerList& loaded);
// Writes the live state into folder and makes it the open project, then shows `notice`; true on
// success.
bool save_project(const std::string& folder, const std::string& notice = "SAVED");
// SAVE(PROJECT): in place, under the typed name, or as new.
void save_current_project();
// SAVE_AS_NEW(PROJECT): into a fresh untitled folder.
void save_project_as_new();
