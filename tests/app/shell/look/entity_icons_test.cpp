/*
 * Checks how an entity finds its picture: `KelvaneIcons::icon_index` turns a type name into a cell
 * number of the icon atlas, or -1 when the type has no icon. The lookup needs no atlas, so it is
 * tested here while the image slots are still null.
 */
#include "app/shell/entity_icons.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/entities/comment_box.h"
#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_room.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/handle.h"
#include "app/entities/listener.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"

namespace {

TEST(EntityIcons, SlotsStayEmptyUntilTheAtlasIsCut) {
    for (const ostrel::PImage* icon : icons) EXPECT_EQ(icon, nullptr);
}

TEST(EntityIcons, NamesOutsideTheMapHaveNoIcon) {
    // The match is exact. A capital letter, a trailing blank, or only the first part of a longer
    // name such as "generator" finds nothing.
    for (const char* name :
         {"transporter_ab", "transporter_path", "comment_box", "", "Listener", "handle ", "generator", "manipulator"}) {
        EXPECT_EQ(KelvaneIcons::icon_index(name), -1) << "'" << name << "'";
    }
}

// Every entity class the program makes, by the type name it writes, lands on its own cell.
TEST(EntityIcons, EveryEntityTypeFindsItsCell) {
    constexpr float rate = 48000;
    // Cells 2 and 3 belong to none of these entities. The last three types have no cell and expect
    // -1.
    struct Case {
        std::function<KelvaneEntity*()> make;
        int cell;
    } cases[] = {
        {[] { return new KelvaneListener(); }, 0},
        {[] { return new KelvaneListenerStereo(); }, 1},
        {[] { return new KelvaneGeneratorOscillator(rate); }, 4},
        {[] { return new KelvaneGeneratorSampler(nullptr, "", rate); }, 5},
        {[] { return new KelvaneGeneratorRoom(rate); }, 6},
        {[] { return new KelvaneGeneratorSAM(rate); }, 7},
        {[] { return new KelvaneManipulatorPitch(); }, 8},
        {[] { return new KelvaneManipulatorRadius(); }, 9},
        {[] { return new KelvaneManipulatorCutoff(); }, 10},
        {[] { return new KelvaneManipulatorVolume(); }, 11},
        {[] { return new KelvaneManipulatorTrigger(); }, 12},
        {[] { return new KelvaneTransporterCircle(rate); }, 13},
        {[] { return new KelvaneHandle(nullptr, 10); }, 14},
        {[] { return new KelvaneManipulatorQ(); }, 15},
        {[] { return new KelvaneTransporterAB(rate); }, -1},
        {[] { return new KelvaneTransporterPath(rate); }, -1},
        {[] { return new KelvaneCommentBox(); }, -1},
    };
    for (const auto& c : cases) {
        // Each entity is made in its own turn and freed at the end of it. The name comes from the
        // live object, so changing a `type_name` without changing the map fails here.
        const std::unique_ptr<KelvaneEntity> entity(c.make());
        EXPECT_EQ(KelvaneIcons::icon_index(entity->type_name()), c.cell) << entity->type_name();
    }
}

}  // namespace
