// The console's account of samples no folder holds, as opening a project and reloading the samples
// warn it, for the tests of both.
#pragma once

#include <string>
#include <vector>

// One scene of samplers, named as "kind/sample" ("voice" a speech voice, "room/x" a sampler inside a room,
// otherwise a sampler of that sample): which samples a project "song.kelvane" holding "alto" with a library
// holding "amp" lacks, and what follows the action's word in the row.
struct MissingSampleCase {
    const char* what;
    std::vector<std::string> generators;
    std::vector<std::string> missing;  // in name order
    std::string after;                 // appended to "OPENED" or "RELOAD SAMPLES"
};

// "alto" is only in the project, "amp" only in the library; both, the speech voice (its name is "SAM") and the
// empty name sort before "bell", so counting any of them would change the notice.
inline const std::vector<MissingSampleCase>& missing_sample_cases() {
    static const std::vector<MissingSampleCase> cases = {
        {"none missing", {"alto", "amp"}, {}, ""},
        {"one", {"bell"}, {"bell"}, ". SAMPLE 'bell' MISSING"},
        {"three", {"drum", "cymbal", "bell"}, {"bell", "cymbal", "drum"}, ". SAMPLES 'bell' AND 2 MORE MISSING"},
        {"one name, two samplers", {"bell", "drum", "bell"}, {"bell", "drum"}, ". SAMPLES 'bell' AND 1 MORE MISSING"},
        {"only the project holds it", {"alto", "bell"}, {"bell"}, ". SAMPLE 'bell' MISSING"},
        {"only the library holds it", {"amp", "bell"}, {"bell"}, ". SAMPLE 'bell' MISSING"},
        {"a speech voice", {"voice", "bell"}, {"bell"}, ". SAMPLE 'bell' MISSING"},
        {"an empty name", {"", "bell"}, {"bell"}, ". SAMPLE 'bell' MISSING"},
        {"inside a room generator", {"room/bell", "amp"}, {"bell"}, ". SAMPLE 'bell' MISSING"},
    };
    return cases;
}

// The "sample '<name>' is missing: looked for in ..." warnings among `warnings`, from "sample '" on.
inline std::vector<std::string> missing_sample_lines(const std::vector<std::string>& warnings) {
    std::vector<std::string> lines;
    for (const std::string& w : warnings) {
        if (w.find("' is missing: looked for in '") != std::string::npos) lines.push_back(w.substr(w.find("sample '")));
    }
    return lines;
}

// The warnings expected for `names` looked for in a project's samples folder and the library.
inline std::vector<std::string> expected_missing_lines(const std::vector<std::string>& names,
                                                       const std::string& project_samples, const std::string& library) {
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        lines.push_back("sample '" + name + "' is missing: looked for in '" + project_samples + "' and '" + library +
                        "'");
    }
    return lines;
}
