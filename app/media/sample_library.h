// The sample library: one decoded player per ".wav"/".mp3" file of the resource folder's
// "samples" and the open project's "samples" (the project's file wins). Generators play players
// that share these buffers, so a library is freed only after the generators that use it are gone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/audio/sampler.h"

class KelvaneGeneratorSampler;
class KelvaneRoom;

using KelvaneSamplerList = std::vector<ostrel::SamplerT<float>*>;

// The live library in ascending name order (main thread).
extern KelvaneSamplerList kelvane_samplers;

// Whether the file name ends in ".wav" or ".mp3", in any letter case.
bool is_sample_file(const std::string& path);
// Sample name -> absolute file path of the samples directly inside folder.
std::map<std::string, std::string> scan_sample_folder(const std::string& folder);
// Why the entries of folder cannot be listed; empty when they can, or when the folder is missing and
// `missing_ok`.
std::string listing_problem(const std::string& folder, bool missing_ok);
// The tightest memory limit this process's control groups set (a container, a systemd slice), read from the
// `mountinfo` and `cgroup` files of `proc`, in bytes; as much as the number holds when none is set.
uint64_t control_group_memory_limit(const std::string& proc = "/proc/self");
// What this process may hold, in bytes: the machine's memory, or less where its control group says so; as much
// as the number holds when the system does not say.
uint64_t process_memory_bytes();
// The most decoded memory the samples loaded at once may take, the library's and the open project's together:
// half of what this process may hold, since an open or a reload holds the samples before it while it decodes the
// new ones. A project's file stands in for the library's file of its name, so a save, which copies the library's
// samples the scene plays into the project, leaves the total as it was. Only tests change it.
inline uint64_t max_loaded_sample_bytes = process_memory_bytes() / 2;

// A new library for the resource folder plus, when given, the project's samples; owned by the caller, in name
// order. The project's samples are loaded first, so that what the project brings never gives way to the
// library: loading stops at the first of them that would take the samples past max_loaded_sample_bytes, with a
// warning naming it, and `over_bound` (when given) tells that it happened. A library sample past the bound is
// left out with a warning, and the library samples after it are tried. A sample whose rate audio files do not
// use is left out, as one that does not decode is.
KelvaneSamplerList load_samples(const std::string& project_folder, bool* over_bound = nullptr);
// "the <n> MiB the samples may take on this machine (half of its memory)" ("<n> bytes" below a MiB), for
// messages about the bound.
std::string sample_bound_text();
// Deletes every player of the list and empties it.
void free_samplers(KelvaneSamplerList& samplers);
// A new player sharing the buffer of the first player named `name` in [first, last); null when none.
ostrel::SamplerT<float>* clone_sampler_in_range(KelvaneSamplerList::const_iterator first,
                                                KelvaneSamplerList::const_iterator last, const std::string& name);
ostrel::SamplerT<float>* clone_sampler_by_name(const std::string& name);
// The names of the live library in library order.
std::vector<std::string> get_sample_names();
// The index of the first library name equal to `name`; 0 when none is (the first sample stands in),
// -1 when the library is empty.
int get_sample_index(const std::string& name);
// Every sample-playing generator of `room` and the rooms nested in it, except speech voices (scene lock
// held when the room is live).
std::vector<KelvaneGeneratorSampler*> collect_sampler_generators(const KelvaneRoom& room);
// The same for the whole live scene (scene lock held).
std::vector<KelvaneGeneratorSampler*> collect_sampler_generators();
// "SAMPLE '<first>' <what>" or "SAMPLES '<first>' AND <n> MORE <what>", names in the order given, the
// first as shown_name shows it.
std::string samples_notice(const std::vector<std::string>& names, const std::string& what);
// The sample names that generators of `room` play but `library` lacks, in name order and each once; a
// generator without a name plays none.
std::vector<std::string> missing_samples(const KelvaneRoom& room, const KelvaneSamplerList& library);
// Shows `done` in the message row, naming the missing samples after it, and warns once per missing sample
// (its whole name, escaped) where it was looked for (the project's "samples", when there is a project, and
// the library).
void show_done_with_missing_samples(const std::string& done, const std::vector<std::string>& missing,
                                    const std::string& project_folder);
// The RELOAD(SAMPLES) action.
void reload_samples();
// Points the sampler generators' SAMPLE choice and the project's sample setting at the live library.
void install_sample_library_hooks();
