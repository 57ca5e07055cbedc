// After a warm-up frame, an entity's drawing allocates only the vertex lists of the shapes it submits
// (each shape leaves with its own list): no names, captions, copies or scratch built per frame.
#include <memory>

#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "tests/app/entities/drawing/drawing_test_support.h"
#include "tests/support/allocation_counter.h"

namespace entity_drawing_test {
namespace {

class DrawingAllocations : public DrawingTest {};

TEST_F(DrawingAllocations, OnlyTheSubmittedShapesVertexListsAfterWarmUp) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    std::vector<std::unique_ptr<KelvaneEntity>> entities;
    entities.push_back(std::make_unique<KelvaneGeneratorOscillator>(48000));
    entities.push_back(std::make_unique<KelvaneGeneratorSampler>(nullptr, "none", 48000));
    entities.push_back(std::make_unique<KelvaneGeneratorRoom>(48000));
    auto listener = std::make_unique<KelvaneListenerStereo>();
    listener->heard = {{10, 10, 0, 1}, {20, 30, 0, 0.5f}};
    listener->peak = 0.5f;
    entities.push_back(std::move(listener));
    entities.push_back(std::make_unique<KelvaneTransporterCircle>(48000));
    entities.push_back(std::make_unique<KelvaneTransporterAB>(48000));
    auto path = std::make_unique<KelvaneTransporterPath>(48000);
    for (int i = 0; i < 4; ++i) path->add_point({10.0f * i, 5.0f * i, 0});
    entities.push_back(std::move(path));
    auto pitch = std::make_unique<KelvaneManipulatorPitch>();
    pitch->links.reserve(2);
    pitch->links.push_back({1, 2, 0, 0.5f});
    entities.push_back(std::move(pitch));
    entities.push_back(std::make_unique<KelvaneManipulatorTrigger>());
    auto comment = std::make_unique<KelvaneCommentBox>();
    comment->text = "a comment long enough to be cut into two lines of text";
    entities.push_back(std::move(comment));

    g.renderer.shapes.reserve(4096);
    for (auto& e : entities) {
        SCOPED_TRACE(e->type_name());
        for (int frame = 0; frame < 3; ++frame) {
            if (auto* gen = dynamic_cast<KelvaneGenerator*>(e.get())) gen->peak.store(0.5f);
            e->update_display_state();
            std::vector<KelvaneEntity*> handles;
            e->collect_handles(handles);
            for (KelvaneEntity* h : handles) h->update_display_state();
            const size_t before = g.shapes().size();
            kelvane_test::AllocationScope scope;
            e->draw(&g);
            const int allocations = scope.count();
            if (frame == 2) {
                // The font keeps the texts it drew laid out: a caption of several lines is not shaped again.
                EXPECT_EQ(allocations, static_cast<int>(g.shapes().size() - before));
            }
        }
    }
}

}  // namespace
}  // namespace entity_drawing_test
