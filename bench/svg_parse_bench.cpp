// Parse throughput of the SVG document parser over the W3C reftests and Adwaita icons of librsvg2-tests (skipped
// when the package is not installed). Bytes per second are of the files' text; each run parses a fresh copy, as
// the parser writes into its input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/graphics/svg/svg_image.h"

namespace {

// The trailing slash is needed: the set names "svg1.1" and "adwaita" are appended to this string
// as they stand.
const char* fixtures = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/";
// A file belongs to a category when its name begins with the entry followed by a hyphen, so
// "paths-data" takes "paths-data-01.svg" but not "paths-database.svg".
const char* w3c_categories[] = {"coords-trans",    "coords-viewattr",  "paths-data",  "pservers-grad",
                                "painting-stroke", "painting-control", "styling-css", "shapes-intro",
                                "struct-group",    "types-basic"};

// Loads the whole set into memory, so no disk reading falls inside the timed loop. A folder that
// does not exist gives an empty list, which parse_set reports as a skipped benchmark.
std::vector<std::string> read_set(const std::string& folder, bool w3c) {
    std::vector<std::string> texts;
    if (!std::filesystem::is_directory(folder)) return texts;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".svg") continue;
        bool keep = !w3c;
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test. Without the w3c flag, keep is already true and the loop changes nothing.
        for (const char* c : w3c_categories) keep = keep || name.rfind(std::string(c) + "-", 0) == 0;
        if (keep) paths.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting gives each run the same sequence of files.
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        texts.push_back(s.str());
    }
    return texts;
}

void parse_set(benchmark::State& state, const std::vector<std::string>& texts) {
    if (texts.empty()) {
        state.SkipWithError("librsvg2-tests is not installed");
        return;
    }
    size_t bytes = 0, longest = 0;
    for (const auto& t : texts) {
        bytes += t.size();
        longest = std::max(longest, t.size());
    }
    // One buffer serves every file, sized for the longest text and its terminator, so the timed
    // loop does no allocation of its own for the copies.
    std::vector<char> buffer(longest + 1);
    size_t shapes = 0;
    for (auto _ : state) {
        for (const auto& t : texts) {
            std::memcpy(buffer.data(), t.data(), t.size());
            // The terminator also cuts off what a longer file parsed earlier left behind in the
            // buffer.
            buffer[t.size()] = '\0';
            ostrel::SvgImage* image = ostrel::nsvgParse(buffer.data(), "px", 96.0f);
            // The total runs on over all iterations; it is no reported figure, only a use of the
            // parsed shapes that reaches DoNotOptimize.
            for (const ostrel::SvgShape* s = image->shapes; s; s = s->next) ++shapes;
            ostrel::nsvgDelete(image);
        }
    }
    benchmark::DoNotOptimize(shapes);
    // bytes covers one pass over the set, hence the multiplication by the passes made.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(texts.size());
    // The inverted rate is time divided by files parsed, held in seconds: 100 files in each of 2
    // passes taking 0.01 s give 0.00005, which the console prints as 50u.
    state.counters["per_file_us"] =
        benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_ParseW3C(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the files are read on the first call only.
    static const auto texts = read_set(std::string(fixtures) + "svg1.1", true);
    parse_set(state, texts);
}
BENCHMARK(BM_ParseW3C)->Unit(benchmark::kMillisecond);

void BM_ParseAdwaita(benchmark::State& state) {
    static const auto texts = read_set(std::string(fixtures) + "adwaita", false);
    parse_set(state, texts);
}
BENCHMARK(BM_ParseAdwaita)->Unit(benchmark::kMillisecond);

}  // namespace
