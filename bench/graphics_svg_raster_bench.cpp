// The SVG rasteriser over the W3C reftests and the Adwaita icons of librsvg2-tests (skipped when the package is
// not installed), each document drawn by one reused rasteriser at 256, 1024 and 2048 pixels across, and a crossing
// stroke of growing length. Counts the allocations of the timed drawings, after one warm-up pass over the set: the
// rasteriser's arrays and scanline only grow, so there should be none. svg_raster_hyperfine.sh times the whole
// file-to-PNG road.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/graphics/svg/svg_rasterizer.h"
#include "tests/support/allocation_counter.h"

namespace {

const char* fixtures = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/";
const char* w3c_categories[] = {"coords-trans",    "coords-viewattr",  "paths-data",  "pservers-grad",
                                "painting-stroke", "painting-control", "styling-css", "shapes-intro",
                                "struct-group",    "types-basic"};

struct Document {
    ostrel::SvgImage* image;
    float scale;
    int width, height;
};

// The set's documents, parsed once and kept for the program's life.
std::vector<Document> parse_set(const std::string& folder, bool w3c, size_t limit) {
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            bool keep = entry.path().extension() == ".svg" && !w3c;
            for (const char* c : w3c_categories) keep = keep || name.rfind(std::string(c) + "-", 0) == 0;
            if (keep && entry.path().extension() == ".svg") paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    if (paths.size() > limit) paths.resize(limit);
    std::vector<Document> documents;
    for (const auto& p : paths) {
        ostrel::SvgImage* image = ostrel::nsvgParseFromFile(p.c_str(), "px", 96.0f);
        if (image && image->width > 0 && image->height > 0) documents.push_back({image, 1, 0, 0});
    }
    return documents;
}

void draw_set(benchmark::State& state, std::vector<Document>& documents) {
    if (documents.empty()) {
        state.SkipWithError("librsvg2-tests is not installed");
        return;
    }
    const float across = static_cast<float>(state.range(0));
    size_t largest = 0;
    for (Document& d : documents) {
        d.scale = across / d.image->width;
        d.width = static_cast<int>(across);
        d.height = static_cast<int>(std::ceil(d.image->height * d.scale));
        largest = std::max(largest, static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 4);
    }
    std::vector<unsigned char> pixels(largest);
    ostrel::SvgRasterizer* r = ostrel::nsvgCreateRasterizer();
    const auto pass = [&] {
        for (const Document& d : documents) {
            ostrel::nsvgRasterize(r, d.image, 0, 0, d.scale, pixels.data(), d.width, d.height, d.width * 4);
        }
    };
    pass();  // warm-up: the rasteriser grows to the set's largest needs
    int allocations = 0;
    for (auto _ : state) {
        kelvane_test::AllocationScope scope;
        pass();
        allocations += scope.count();
        benchmark::DoNotOptimize(pixels.data());
    }
    ostrel::nsvgDeleteRasterizer(r);
    state.counters["files"] = static_cast<double>(documents.size());
    state.counters["allocations"] = allocations;
    // Thousandths of the files per second, inverted: milliseconds per file.
    state.counters["per_file_ms"] =
        benchmark::Counter(static_cast<double>(state.iterations() * documents.size()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RasterizeW3C(benchmark::State& state) {
    static auto documents = parse_set(std::string(fixtures) + "svg1.1", true, 1000);
    draw_set(state, documents);
}
BENCHMARK(BM_RasterizeW3C)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_RasterizeAdwaita(benchmark::State& state) {
    static auto documents = parse_set(std::string(fixtures) + "adwaita", false, 200);
    draw_set(state, documents);
}
BENCHMARK(BM_RasterizeAdwaita)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// A stroked polyline of `points` random points across a 1024 × 1024 document, so that its edges cross often: the
// active edges' order changes on every subsample line. Costs should grow about as n log n.
void BM_RasterizeCrossingStroke(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    std::string svg =
        "<svg width='1024' height='1024'><polyline fill='none' stroke='#222' stroke-width='1.5' "
        "stroke-linejoin='round' points='";
    uint32_t seed = 47;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 1024.0f;
    };
    for (int i = 0; i < points; ++i) svg += std::to_string(next()) + "," + std::to_string(next()) + " ";
    svg += "'/></svg>";
    ostrel::SvgImage* image = ostrel::nsvgParse(svg.data(), "px", 96.0f);
    std::vector<unsigned char> pixels(1024 * 1024 * 4);
    ostrel::SvgRasterizer* r = ostrel::nsvgCreateRasterizer();
    for (auto _ : state) {
        ostrel::nsvgRasterize(r, image, 0, 0, 1, pixels.data(), 1024, 1024, 1024 * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
    ostrel::nsvgDeleteRasterizer(r);
    ostrel::nsvgDelete(image);
    state.SetComplexityN(points);
}
BENCHMARK(BM_RasterizeCrossingStroke)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
