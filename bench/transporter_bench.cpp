// Cost of one sample frame of a transporter (advance and passenger placement), per shape, of a
// path whose corner is carried (its lengths are recomputed every frame) against a still one, and of
// a trigger's frame over a chain of one-shot transporters, each carrying the next.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "framework/console/console.h"

namespace {

constexpr float rate = 48000;

// A point that only stores where it is put.
class Rider : public KelvaneEntity {
public:
    ostrel::PVector p;
    void draw(ostrel::PGraphics*) override {}
    const ostrel::PVector& position() const override { return p; }
    void set_position(const ostrel::PVector& v) override { p = v; }
    float radius() const override { return 1; }
    void set_radius(float) override {}
    std::string type_name() const override { return "rider"; }
    int kind() const override { return KIND_GENERATOR; }
};

void frames(benchmark::State& state, KelvaneTransporter& t) {
    for (auto _ : state) {
        t.advance(true);
        t.move_passengers();
        benchmark::DoNotOptimize(t.current_point());
    }
}

void BM_CircleFrame(benchmark::State& state) {
    KelvaneTransporterCircle t(rate);
    Rider r;
    t.add_passenger(&r);
    frames(state, t);
}
BENCHMARK(BM_CircleFrame);

void BM_ABFrame(benchmark::State& state) {
    KelvaneTransporterAB t(rate);
    t.handle_b.set_position({100, 50});
    Rider r;
    t.add_passenger(&r);
    frames(state, t);
}
BENCHMARK(BM_ABFrame);

// Arg 0: points; arg 1: 1 when a circle carries one of the corners (the lengths change every frame).
void BM_PathFrame(benchmark::State& state) {
    // Silences the points' destruction lines.
    ostrel::set_console_output_function([](const std::string&) {});
    const int n = static_cast<int>(state.range(0));
    KelvaneTransporterPath t(rate);
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(n);
        t.add_point({200 * std::cos(a), 200 * std::sin(a)});
    }
    Rider r;
    t.add_passenger(&r);
    KelvaneTransporterCircle carrier(rate);
    carrier.set_speed(3);
    if (state.range(1) != 0) carrier.add_passenger(t.points[0]);
    for (auto _ : state) {
        carrier.advance(true);
        carrier.move_passengers();
        t.advance(true);
        t.move_passengers();
        benchmark::DoNotOptimize(t.current_point());
    }
}
BENCHMARK(BM_PathFrame)->ArgsProduct({{4, 64, 512}, {0, 1}});

// Arg: transporters in the chain. The trigger touches them all and asks of each whether it rides it.
void BM_TriggerOverChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<KelvaneTransporterCircle>> chain;
    std::vector<KelvaneEntity*> transporters;
    for (int i = 0; i < n; ++i) {
        chain.push_back(std::make_unique<KelvaneTransporterCircle>(rate));
        chain.back()->set_loop(false);
        if (i > 0) chain[static_cast<size_t>(i - 1)]->add_passenger(chain.back().get());
        transporters.push_back(chain.back().get());
    }
    KelvaneManipulatorTrigger trigger;
    trigger.set_radius(1000);
    for (auto _ : state) {
        trigger.apply_to_transporters(transporters);
        benchmark::DoNotOptimize(trigger.transporters_touched);
    }
}
BENCHMARK(BM_TriggerOverChain)->Arg(16)->Arg(128)->Arg(1024);

}  // namespace
