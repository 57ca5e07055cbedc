/*
 * Runs four linked transporters through 4800 frames and checks that advancing, placing passengers,
 * hit tests, restarts and passenger lookups leave the allocation count at zero. Points and
 * passengers are added before the counting scope opens, so setup stays out of the count.
 */
#include <gtest/gtest.h>

#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "tests/support/allocation_counter.h"
#include "transport_test_support.h"

namespace {

using TransportAllocation = TransportTest;

TEST_F(TransportAllocation, PerFramePathAllocatesNothing) {
    KelvaneTransporterCircle circle(rate);
    KelvaneTransporterAB ab(rate);
    KelvaneTransporterPath path(rate);
    KelvaneTransporterPath synced_path(rate);
    for (int i = 0; i < 16; ++i) {
        path.add_point({static_cast<float>(i * 10), static_cast<float>((i % 3) * 20)});
        synced_path.add_point({static_cast<float>(i), 0});
    }
    synced_path.set_sync(true);
    synced_path.closed = false;
    Probe probe;
    circle.add_passenger(&probe);
    circle.add_passenger(&ab.handle_b);
    circle.add_passenger(path.points[3]);  // bends the path every frame
    ab.add_passenger(&synced_path);
    // Carriers come before what they carry: the circle moves a handle of ab and a point of path,
    // and ab moves synced_path.
    KelvaneTransporter* const order[] = {&circle, &ab, &path, &synced_path};

    kelvane_test::AllocationScope scope;
    bool touched = false;
    for (int frame = 0; frame < 4800; ++frame) {
        // 480 frames make one beat, so the loop spans ten beats and restarts on each whole one.
        set_beat(frame / 480.0);
        for (KelvaneTransporter* t : order) {
            t->advance(true);
            t->move_passengers();
            touched = touched || t->touches({0, 0}, 5);
        }
        if (frame % 480 == 0) {
            circle.restart();
            synced_path.restart();
            touched = touched || circle.carries(&synced_path) || path.carries(&probe);
        }
    }
    EXPECT_EQ(scope.count(), 0);
    EXPECT_TRUE(touched);
}

}  // namespace
