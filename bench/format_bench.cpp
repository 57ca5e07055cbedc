// Cost of the number formatters (against snprintf) and of the random generators.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/api/format.h"
#include "framework/api/random.h"

namespace {

// A spread of values so branch prediction does not see one number.
const std::vector<float>& sample_values() {
    // Filled on the first call and kept for the process. Callers fetch the reference before their
    // timed loop, so the filling is not measured. The fixed seed makes the values repeatable, but
    // it also reseeds the generator the random benchmarks use.
    static const std::vector<float> values = [] {
        std::vector<float> v;
        ostrel::randomSeed(1);
        for (int i = 0; i < 1024; ++i) v.push_back(ostrel::random(-5000.0f, 5000.0f));
        return v;
    }();
    return values;
}

void BM_nf_decimals(benchmark::State& state) {
    const auto& values = sample_values();
    size_t i = 0;
    // The table holds 1024 values, a power of two, so the mask wraps the index without a division:
    // 1024 & 1023 is 0 again.
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::nf(values[i++ & 1023], 2));
}
BENCHMARK(BM_nf_decimals);

void BM_nf_left_right(benchmark::State& state) {
    const auto& values = sample_values();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::nf(values[i++ & 1023], 5, 3));
}
BENCHMARK(BM_nf_left_right);

void BM_nf_double(benchmark::State& state) {
    const auto& values = sample_values();
    size_t i = 0;
    // Dividing by 3 in double gives fractions that fill the six decimals asked for.
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::nf(static_cast<double>(values[i++ & 1023]) / 3.0, 6));
}
BENCHMARK(BM_nf_double);

void BM_nf_int(benchmark::State& state) {
    int n = -5000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ostrel::nf(n, 6));
        // Steps of 7 run from -5000 up to 5003 and then start over, so the sign and the number of
        // digits vary.
        n = n < 5000 ? n + 7 : -5000;
    }
}
BENCHMARK(BM_nf_int);

// The libc baseline for the same job as BM_nf_decimals.
void BM_snprintf_decimals(benchmark::State& state) {
    const auto& values = sample_values();
    size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        // The longest text, such as "-5000.00", has 8 characters, far below the buffer's 64, so
        // the length returned is always the length written. Building the string is timed too.
        int length = std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(values[i++ & 1023]));
        benchmark::DoNotOptimize(std::string(buffer, static_cast<size_t>(length)));
    }
}
BENCHMARK(BM_snprintf_decimals);

void BM_nfc_int(benchmark::State& state) {
    int n = 1234567;
    // Counts up so that each pass formats a new number, starting with seven digits.
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::nfc(n++));
}
BENCHMARK(BM_nfc_int);

void BM_random(benchmark::State& state) {
    // The mode is a shared setting reached by reference. It is restored after the loop so that
    // later benchmarks draw from the generator that was selected before.
    int saved = ostrel::_random_mode();
    ostrel::_random_mode() = static_cast<int>(state.range(0));
    ostrel::randomSeed(1);
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::random(1.0f));
    ostrel::_random_mode() = saved;
}
BENCHMARK(BM_random)
    ->Arg(ostrel::RANDOM_LCG)
    ->Arg(ostrel::RANDOM_XORSHIFT32)
    ->Arg(ostrel::RANDOM_PCG32)
    ->Arg(ostrel::RANDOM_COUNTER_HASH);

void BM_random_min_max(benchmark::State& state) {
    // Runs in whatever mode is in force, with a range that has both ends to apply.
    ostrel::randomSeed(1);
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::random(-3.0f, 7.0f));
}
BENCHMARK(BM_random_min_max);

void BM_randomGaussian(benchmark::State& state) {
    ostrel::randomSeed(1);
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::randomGaussian());
}
BENCHMARK(BM_randomGaussian);

void BM_pcg32(benchmark::State& state) {
    // The bare generator: set against BM_random's RANDOM_PCG32 row, it shows what choosing the
    // mode and scaling to a float add.
    for (auto _ : state) benchmark::DoNotOptimize(ostrel::pcg32());
}
BENCHMARK(BM_pcg32);

}  // namespace
