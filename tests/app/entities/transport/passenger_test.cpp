#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "transport_test_support.h"

namespace {

using Passengers = TransportTest;

TEST_F(Passengers, AddRefusesWhatWouldBreakTheGraph) {
    KelvaneTransporterCircle outer(rate), middle(rate), other(rate);
    KelvaneTransporterAB ab(rate);
    Probe probe;
    ASSERT_TRUE(outer.add_passenger(&middle));
    ASSERT_TRUE(middle.add_passenger(&ab.handle_b));  // outer carries ab through middle

    struct Case {
        const char* what;
        KelvaneTransporter* carrier;
        KelvaneEntity* passenger;
        bool accepted;
    };
    const Case cases[] = {
        {"null", &other, nullptr, false},
        {"itself", &other, &other, false},
        {"its own handle", &ab, &ab.handle_a, false},
        {"a duplicate", &outer, &middle, false},
        {"its direct carrier", &middle, &outer, false},
        {"a carrier two links up", &ab, &outer, false},
        {"the carrier of its end point", &ab, &middle, false},
        {"a probe", &ab, &probe, true},
        {"a handle of another transporter", &other, &ab.handle_a, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = c.carrier->passengers.size();
        EXPECT_EQ(c.carrier->add_passenger(c.passenger), c.accepted);
        EXPECT_EQ(c.carrier->passengers.size(), before + (c.accepted ? 1 : 0));
    }
    // other now carries ab's end point A, so ab may not carry other.
    EXPECT_FALSE(ab.add_passenger(&other));
}

TEST_F(Passengers, RemoveDropsEveryOccurrence) {
    KelvaneTransporterCircle t(rate);
    Probe a, b;
    t.passengers = {&a, &b, nullptr, &a};
    t.remove_passenger(&a);
    t.remove_passenger(nullptr);
    EXPECT_EQ(t.passengers, (std::vector<KelvaneEntity*>{&b, nullptr}));
    EXPECT_FALSE(t.has_passenger(&a));
    EXPECT_FALSE(t.has_passenger(nullptr));
    run_frames(t, 2);  // the null entry is skipped
    EXPECT_EQ(b.placed, 2);
}

TEST_F(Passengers, CarriesVisitsSharedTransportersOnce) {
    // Layers of two transporters, each carrying both of the next layer: 2^60 chains from the top
    // to the bottom, which a walk without a visited set would never finish.
    constexpr int layers = 60;
    std::vector<std::unique_ptr<KelvaneTransporterCircle>> nodes;
    for (int i = 0; i < 2 * layers; ++i) nodes.push_back(std::make_unique<KelvaneTransporterCircle>(rate));
    for (int l = 0; l + 1 < layers; ++l) {
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 2; ++b) ASSERT_TRUE(nodes[2 * l + a]->add_passenger(nodes[2 * (l + 1) + b].get()));
        }
    }
    Probe bottom, elsewhere;
    nodes.back()->add_passenger(&bottom);
    EXPECT_TRUE(nodes[0]->carries(&bottom));
    EXPECT_FALSE(nodes[0]->carries(&elsewhere));
    EXPECT_FALSE(nodes[3]->carries(nodes[0].get()));
    // A loop that slipped in past add_passenger does not hang the walk.
    nodes.back()->passengers.push_back(nodes[0].get());
    EXPECT_FALSE(nodes[0]->carries(&elsewhere));
    EXPECT_TRUE(nodes[5]->carries(nodes[2].get()));
    nodes.back()->passengers.pop_back();
}

TEST_F(Passengers, ABatchAnswersAsCarriesDoesAndWalksEachListOnce) {
    // A chain, a diamond hanging off it, a path whose corner rides, and a loose transporter; asked
    // from the top down and from the bottom up.
    constexpr int length = 400;
    std::vector<std::unique_ptr<KelvaneTransporterCircle>> chain;
    for (int i = 0; i < length; ++i) chain.push_back(std::make_unique<KelvaneTransporterCircle>(rate));
    for (int i = 0; i + 1 < length; ++i) ASSERT_TRUE(chain[i]->add_passenger(chain[i + 1].get()));
    KelvaneTransporterCircle left(rate), right(rate), joined(rate), loose(rate);
    KelvaneTransporterPath path(rate);
    KelvaneHandle* corner = path.add_point({1, 1});
    Probe rider, elsewhere;
    ASSERT_TRUE(chain[10]->add_passenger(&left));
    ASSERT_TRUE(chain[10]->add_passenger(&right));
    ASSERT_TRUE(left.add_passenger(&joined));
    ASSERT_TRUE(right.add_passenger(&joined));
    ASSERT_TRUE(joined.add_passenger(corner));
    ASSERT_TRUE(path.add_passenger(&rider));
    ASSERT_TRUE(loose.add_passenger(chain[200].get()));

    std::vector<const KelvaneTransporter*> all{&left, &right, &joined, &loose, &path};
    for (const auto& t : chain) all.push_back(t.get());
    const KelvaneEntity* targets[] = {&rider, corner, &path, &joined, chain[200].get(), chain.back().get(), &elsewhere};
    for (const KelvaneEntity* x : targets) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "bottom up" : "top down");
            const uint64_t batch = KelvaneTransporter::new_carry_batch();
            const uint64_t before = KelvaneTransporter::carry_steps;
            std::vector<bool> answers;
            for (size_t k = 0; k < all.size(); ++k) {
                answers.push_back(all[reversed ? all.size() - 1 - k : k]->carries_in_batch(x, batch));
            }
            // Each passenger list is looked at once at most: not once per transporter above it.
            const uint64_t batch_steps = KelvaneTransporter::carry_steps - before;
            for (size_t k = 0; k < all.size(); ++k) {
                EXPECT_EQ(answers[k], all[reversed ? all.size() - 1 - k : k]->carries(x)) << "transporter " << k;
            }
            EXPECT_LE(batch_steps, all.size() + 2);
        }
    }
}

TEST_F(Passengers, CarriesCountsAHandleAsItsTransporter) {
    KelvaneTransporterCircle circle(rate);
    KelvaneTransporterPath path(rate);
    KelvaneHandle* corner = path.add_point({1, 1});
    Probe rider;
    path.add_passenger(&rider);
    circle.add_passenger(corner);
    EXPECT_TRUE(circle.carries(corner));
    EXPECT_TRUE(circle.carries(&path));  // a passenger's owner counts
    EXPECT_TRUE(circle.carries(&rider));
    EXPECT_FALSE(path.carries(&circle));
}

TEST_F(Passengers, ForgettingADeletedTransporterDropsItsHandlesEverywhere) {
    // Under the address sanitizer a handle left behind would be a use after free below.
    auto carrier = std::make_unique<KelvaneTransporterCircle>(rate);
    auto ab = std::make_unique<KelvaneTransporterAB>(rate);
    auto path = std::make_unique<KelvaneTransporterPath>(rate);
    path->add_point({0, 0});
    KelvaneHandle* corner = path->add_point({10, 0});
    Probe probe;
    ASSERT_TRUE(carrier->add_passenger(&probe));
    ASSERT_TRUE(carrier->add_passenger(&ab->handle_b));
    ASSERT_TRUE(carrier->add_passenger(corner));
    ASSERT_TRUE(carrier->add_passenger(ab.get()));
    ASSERT_TRUE(path->add_passenger(&ab->handle_a));
    std::vector<KelvaneEntity*> room_transporters = {carrier.get(), ab.get(), path.get()};

    kelvane_forget_entity(room_transporters, ab.get());
    std::erase(room_transporters, ab.get());
    ab.reset();
    EXPECT_EQ(carrier->passengers, (std::vector<KelvaneEntity*>{&probe, corner}));
    EXPECT_TRUE(path->passengers.empty());

    // Removing one path point: the point alone is forgotten.
    kelvane_forget_entity(room_transporters, corner);
    ASSERT_TRUE(path->remove_point(corner));
    EXPECT_EQ(carrier->passengers, (std::vector<KelvaneEntity*>{&probe}));
    run_frames(*carrier, 3);
    run_frames(*path, 3);
    EXPECT_EQ(probe.placed, 3);
    EXPECT_FALSE(carrier->forget(nullptr));
    EXPECT_FALSE(carrier->forget(corner));  // nothing left to drop
}

TEST_F(Passengers, ACarriedTransporterPassesJumpsOn) {
    KelvaneTransporterCircle outer(rate), inner(rate);
    Probe rider;
    outer.add_passenger(&inner);
    inner.add_passenger(&rider);
    const std::vector<KelvaneTransporter*> order = {&outer, &inner};
    auto frame = [&] {
        for (KelvaneTransporter* t : order) {
            t->advance(true);
            t->move_passengers();
        }
    };
    frame();
    outer.restart();
    frame();  // outer's jump reaches inner as move_to, so inner jumps too
    EXPECT_EQ(rider.moves, 1);
    frame();
    EXPECT_EQ(rider.moves, 1);
    EXPECT_EQ(inner.position(), outer.current_point());
}

}  // namespace
