// Image pixel operations on a 1920 × 1080 RGBA picture. bench/image_bench_imagemagick.sh times the same
// operations with ImageMagick on one thread, for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "framework/graphics/pimage.h"

namespace {

using namespace ostrel;

constexpr int W = 1920;
constexpr int H = 1080;

// A smooth picture with noise, opaque, the same on every run.
const PImage& picture() {
    // Built on the first call and then shared, so each benchmark takes its own copy rather than
    // changing it.
    static const PImage image = [] {
        PImage p(W, H);
        std::mt19937 random(7);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const uint32_t noise = random() & 0x1Fu;
                // The sum can pass 255, and the mask wraps it so that no carry reaches the next
                // channel: at x = 1919 the ramp gives 254, and noise of 31 makes 285, stored as
                // 29.
                const uint32_t r = (x * 255 / W + noise) & 0xFFu;
                const uint32_t g = (y * 255 / H + noise) & 0xFFu;
                const uint32_t b = ((x + y) & 0xFFu);
                p.pixels[y * W + x] = r | (g << 8) | (b << 16) | 0xFF000000u;
            }
        }
        return p;
    }();
    return image;
}

void BM_Blur(benchmark::State& state) {
    PImage image(picture());
    for (auto _ : state) image.filter(BLUR, static_cast<float>(state.range(0)));
    state.SetLabel("sigma " + std::to_string(state.range(0)));
}
BENCHMARK(BM_Blur)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Resizing changes the image's dimensions, so every pass needs a fresh full-size copy; the
        // pause keeps that copying out of the figure. The copy's destruction at the end of the
        // pass is still timed.
        state.PauseTiming();
        PImage image(picture());
        state.ResumeTiming();
        // Multiplying before dividing keeps the integer sizes exact: 50 gives 960 × 540, 200 gives
        // 3840 × 2160.
        image.resize(W * percent / 100, H * percent / 100, nullptr);
        benchmark::DoNotOptimize(image.pixels);
    }
    state.SetLabel(std::to_string(percent) + " %");
}
BENCHMARK(BM_Resize)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_MultiplyBlend(benchmark::State& state) {
    PImage image(picture());
    // A separate, constant source, so that every pass multiplies by the same pixels while the
    // target carries over from one pass to the next.
    const PImage source(picture());
    for (auto _ : state) image.blend(&source, 0, 0, W, H, 0, 0, W, H, MULTIPLY);
}
BENCHMARK(BM_MultiplyBlend)->Unit(benchmark::kMillisecond);

void BM_Gray(benchmark::State& state) {
    PImage image(picture());
    for (auto _ : state) image.filter(GRAY);
}
BENCHMARK(BM_Gray)->Unit(benchmark::kMillisecond);

void BM_Erode(benchmark::State& state) {
    PImage image(picture());
    for (auto _ : state) image.filter(ERODE);
}
BENCHMARK(BM_Erode)->Unit(benchmark::kMillisecond);

}  // namespace
