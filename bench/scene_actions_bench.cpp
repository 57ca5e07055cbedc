// Time under the scene lock of DELETE, GROUP and COPY on 1,000 and 5,000 entities, against the
// audio's budget of one 64-frame chunk at 48 kHz (1.33 ms). DELETE and GROUP act on a selection of
// every entity of the world; COPY copies a room whose scene holds them. Each action includes its
// undo capture, which serialises the whole world. A world of voices, some carried by circle and AB
// transporters, so that removing and moving walk the passenger links.
#include <benchmark/benchmark.h>

#include <string>

#include "app/editing/editing_state.h"
#include "app/editing/scene_actions.h"
#include "app/editing/undo.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/project/project_open.h"
#include "app/scene/audio_pass.h"
#include "app/scene/global_settings.h"
#include "framework/console/console.h"

namespace {

constexpr double chunk_us = 1e6 * 64 / 48000;

// n entities into room: one transporter in ten (circles and ABs, each carrying the voice before it),
// the rest oscillators, on a grid.
void fill(KelvaneRoom& room, int n) {
    for (int i = 0; i < n; ++i) {
        const ostrel::PVector p(static_cast<float>(i % 70) * 60.0f, static_cast<float>(i / 70) * 60.0f);
        if (i % 10 == 9) {
            KelvaneTransporter* t = nullptr;
            if (i % 20 == 9) {
                t = new KelvaneTransporterCircle(48000);
                t->set_position(p);
            } else {
                auto* ab = new KelvaneTransporterAB(48000);
                ab->handle_a.set_position(p);
                ab->handle_b.set_position(p + ostrel::PVector(40, 0));
                t = ab;
            }
            t->add_passenger(room.generators.back());
            room.transporters.push_back(t);
            continue;
        }
        auto* g = new KelvaneGeneratorOscillator(48000);
        g->set_position(p);
        room.generators.push_back(g);
    }
}

// A fresh world of n entities, all of them selected.
void build_selected_world(int n) {
    root_room.clear();
    current_room = &root_room;
    room_path.clear();
    KelvaneEntity::id_counter = 1;
    clear_undo_slot();
    fill(root_room, n);
    root_room.update_capacity();
    selected_entities.clear();
    root_room.collect_entities(selected_entities);
}

void quiet_console() {
    ostrel::set_console_output_function([](const std::string&) {});
    ostrel::set_warning_output_function([](const std::string&) {});
}

void BM_DeleteSelection(benchmark::State& state) {
    quiet_console();
    for (auto _ : state) {
        state.PauseTiming();
        build_selected_world(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        delete_selection();
    }
    state.counters["chunk_us"] = chunk_us;
    root_room.clear();
}
BENCHMARK(BM_DeleteSelection)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_GroupSelection(benchmark::State& state) {
    quiet_console();
    global_settings.snap = true;
    for (auto _ : state) {
        state.PauseTiming();
        build_selected_world(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        group_selection();
    }
    state.counters["chunk_us"] = chunk_us;
    root_room.clear();
}
BENCHMARK(BM_GroupSelection)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_CopyRoom(benchmark::State& state) {
    quiet_console();
    for (auto _ : state) {
        state.PauseTiming();
        root_room.clear();
        current_room = &root_room;
        KelvaneEntity::id_counter = 1;
        clear_undo_slot();
        auto* room = new KelvaneGeneratorRoom(48000);
        root_room.generators.push_back(room);
        fill(room->room, static_cast<int>(state.range(0)));
        root_room.update_capacity();
        current_picked_entity = room;
        state.ResumeTiming();
        duplicate_entity();
        state.PauseTiming();
        undo_drop_pending();
        current_picked_entity = duplicate_in_drag = nullptr;
        state.ResumeTiming();
    }
    state.counters["chunk_us"] = chunk_us;
    root_room.clear();
}
BENCHMARK(BM_CopyRoom)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
