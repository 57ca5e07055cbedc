// The console's account of samples no folder holds, as opening a project and reloading the samples
// warn it, for the tests of both.
#pragma once

#include <string>
#include <vector>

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
