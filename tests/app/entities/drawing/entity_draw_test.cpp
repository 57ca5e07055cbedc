// Every entity's drawing, read back from the recording graphics: what each kind draws, dimming of
// muted entities, selection outlines, comment boxes and room captions, the trigger flash and the
// level rings.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/entities/generator_oscillator.h"
#include "app/entities/generator_sam.h"
#include "app/entities/generator_sampler.h"
#include "app/entities/listener_stereo.h"
#include "app/entities/manipulator_trigger.h"
#include "app/entities/transporter_ab.h"
#include "app/entities/transporter_circle.h"
#include "app/entities/transporter_path.h"
#include "framework/api/time.h"
#include "framework/graphics/pfont_data.h"
#include "framework/runtime/settings.h"
#include "tests/app/entities/drawing/drawing_test_support.h"

namespace entity_drawing_test {
namespace {

// The alpha of a muted entity's drawing, about 0.314.
constexpr float muted = 80.0f / 255.0f;

// One entity of every kind, by name, placed at (300, 200) and ready to draw.
struct Made {
    std::unique_ptr<KelvaneEntity> entity;
    // Holds a raw pointer to the entity, so it may be called only while `entity` lives. Moving a
    // Made keeps it valid, since the entity itself stays where it is on the heap.
    std::function<void(bool)> set_mute;  // empty for an entity without mute
};

// `type` must be one of the names compared below: with another one the entity stays null, and
// there is nothing for set_position to work on.
Made make(const std::string& type) {
    Made m;
    // Takes the concrete pointer, because mute is set on the concrete type and could not be
    // reached by this lambda once only the KelvaneEntity pointer is left.
    auto mute_of = [](auto* e) { return [e](bool on) { e->mute = on; }; };
    if (type == "generator_oscillator") {
        auto* e = new KelvaneGeneratorOscillator(48000);
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "generator_sampler") {
        auto* e = new KelvaneGeneratorSampler(nullptr, "missing", 48000);
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "generator_sam") {
        auto* e = new KelvaneGeneratorSAM(48000);
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "generator_room") {
        auto* e = new KelvaneGeneratorRoom(48000);
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "listener") {
        auto* e = new KelvaneListener;
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "listener_stereo") {
        auto* e = new KelvaneListenerStereo;
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "transporter_circle") {
        auto* e = new KelvaneTransporterCircle(48000);
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "transporter_ab") {
        auto* e = new KelvaneTransporterAB(48000);
        // Only A is placed here. The common set_position at the end puts the entity at (300, 200),
        // which is where the line from A ends.
        e->handle_a.set_position({200, 200, 0});
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "transporter_path") {
        auto* e = new KelvaneTransporterPath(48000);
        e->add_point({200, 100, 0});
        e->add_point({400, 100, 0});
        e->add_point({300, 300, 0});
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "manipulator_pitch") {
        auto* e = new KelvaneManipulatorPitch;
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "manipulator_q") {
        auto* e = new KelvaneManipulatorQ;
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "manipulator_trigger") {
        auto* e = new KelvaneManipulatorTrigger;
        m.entity.reset(e), m.set_mute = mute_of(e);
    } else if (type == "comment_box") {
        m.entity = std::make_unique<KelvaneCommentBox>();
    }
    // A path gets its place from the points added above, so the common position is left out for
    // it.
    if (type != "transporter_path") m.entity->set_position({300, 200, 0});
    return m;
}

// Display copies of the entity and its handles, as the drawing road makes them.
void refresh(KelvaneEntity& e) {
    // Handles hold display copies of their own and are refreshed one by one. Call this after
    // placing or resizing an entity and before drawing it, or the drawing works from the old
    // copies.
    e.update_display_state();
    std::vector<KelvaneEntity*> handles;
    e.collect_handles(handles);
    for (KelvaneEntity* h : handles) h->update_display_state();
}

// The kinds that have both icons and mute. comment_box must stay out: its set_mute is empty, and
// calling an empty std::function throws.
const char* const every_kind[] = {
    "generator_oscillator", "generator_sampler",  "generator_room",      "listener",
    "listener_stereo",      "transporter_circle", "transporter_ab",      "transporter_path",
    "manipulator_pitch",    "manipulator_q",      "manipulator_trigger",
};

class EntityDraw : public DrawingTest {};

TEST_F(EntityDraw, MutedEntitiesDrawTheirIconsAt80Of255Alpha) {
    for (const char* type : every_kind) {
        for (bool mute : {false, true}) {
            SCOPED_TRACE(std::string(type) + (mute ? " muted" : ""));
            Made m = make(type);
            m.set_mute(mute);
            refresh(*m.entity);
            // Shapes pile up in the recorder, so without this the discs of the kind before would
            // be checked again with the wrong alpha.
            forget();
            m.entity->draw(&g);
            const std::vector<Drawn> discs = drawn(Prim::disc);
            // Without a disc the loop below would pass without having checked a thing.
            ASSERT_FALSE(discs.empty());
            // One step of an 8-bit channel is allowed, as colours are packed into bytes.
            for (const Drawn& d : discs) EXPECT_NEAR(d.color.a, mute ? muted : 1.0f, 1.0 / 255);
            for (const Drawn& d : drawn(Prim::image)) EXPECT_NEAR(d.color.a, mute ? muted : 1.0f, 1.0 / 255);
        }
    }
}

TEST_F(EntityDraw, SelectionOutlinesSurroundEveryKindsIconsOrBox) {
    const float margin = 5;
    for (const char* type : every_kind) {
        SCOPED_TRACE(type);
        Made m = make(type);
        refresh(*m.entity);
        std::vector<KelvaneEntity*> handles;
        m.entity->collect_handles(handles);
        // An entity that reports no handles has a single icon, its own, and stands in as its only
        // handle.
        if (handles.empty()) handles.push_back(m.entity.get());
        forget();
        // describe tells a ring from a disc by the fill alone, both having 36 vertices, so an
        // outline drawn with a fill would be read as a disc.
        g.noFill();
        m.entity->draw_radius(&g, margin);
        const std::vector<Drawn> rings = drawn(Prim::ring);
        ASSERT_EQ(rings.size(), handles.size()) << "one ring per icon";
        for (size_t i = 0; i < rings.size(); ++i) {
            // An icon is 48 across, so the margin of 5 on both sides makes 58.
            EXPECT_NEAR(rings[i].diameter(), 48 + 2 * margin, 1e-3);
            EXPECT_NEAR(rings[i].centre().x, handles[i]->icon_position.x, 1e-3);
            EXPECT_NEAR(rings[i].centre().y, handles[i]->icon_position.y, 1e-3);
        }
    }
    // The comment box is outlined by a rectangle around its last drawn box.
    KelvaneCommentBox box;
    box.set_position({40, 50, 0});
    // The size is normally a result of drawing the box. Set by hand it stays as it is here,
    // because this test never draws the box, only its outline.
    box.box_width = 100;
    box.box_height = 30;
    refresh(box);
    forget();
    g.noFill();
    box.draw_radius(&g, margin);
    ASSERT_EQ(drawn(Prim::box_outline).size(), 1u);
    // The margin goes round all four sides: from (40 - 5, 50 - 5) to (40 + 100 + 5, 50 + 30 + 5).
    EXPECT_EQ(drawn(Prim::box_outline)[0].lo, glm::vec2(35, 45));
    EXPECT_EQ(drawn(Prim::box_outline)[0].hi, glm::vec2(145, 85));
}

TEST_F(EntityDraw, GeneratorShowsItsRadiusTheBaseRadiusWhileModulatedAndTheHalfGainRing) {
    KelvaneGeneratorOscillator osc(48000);
    osc.set_position({100, 100, 0});
    osc.set_radius(10);
    refresh(osc);
    osc.draw(&g);
    std::vector<Drawn> rings = drawn(Prim::ring);
    ASSERT_EQ(rings.size(), 1u) << "no faint base ring while unmodulated";
    EXPECT_NEAR(rings[0].diameter(), 20, 1e-3);
    const std::vector<Drawn> dashes = drawn(Prim::dashes);
    // The dashed circle is recorded as one LINES shape with two vertices a dash, so 16 vertices
    // are 8 dashes.
    ASSERT_EQ(dashes.size(), 1u);
    EXPECT_EQ(dashes[0].vertices, 16u) << "8 dashes for a display radius of 10";
    EXPECT_NEAR(dashes[0].diameter(), 10, 0.01) << "curve 0: half the radius";

    // A radius manipulator doubled the effective radius: the base radius shows at 0.3 alpha.
    osc.radius_.factor = 2;
    refresh(osc);
    forget();
    osc.draw(&g);
    rings = drawn(Prim::ring);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_NEAR(rings[0].diameter(), 40, 1e-3);
    EXPECT_NEAR(rings[1].diameter(), 20, 1e-3);
    EXPECT_NEAR(rings[1].color.a, 0.3, 1.0 / 255);
}

// The ring's radius is the entity's plus 10 to 20 units times the level, with the level held at 1.
// For radius 50, level 0.5 gives 55 to 60, and level 3 the same 60 to 70 as level 1.
TEST_F(EntityDraw, LevelRingsLieWithinTheir10To20UnitBandScaledByTheLevel) {
    KelvaneGeneratorOscillator osc(48000);
    osc.set_radius(50);
    refresh(osc);
    struct Case {
        float level, inner, outer;
    } cases[] = {{1, 60, 70}, {3, 60, 70}, {0.5f, 55, 60}};
    for (const Case& c : cases) {
        forget();
        // The radius varies from call to call, so a single ring would say little; forty of them
        // show both the limits of the band and the movement within it.
        for (int i = 0; i < 40; ++i) osc.draw_level_ring(&g, 0xFF00FF00u, c.level);
        const std::vector<Drawn> rings = drawn(Prim::ring);
        ASSERT_EQ(rings.size(), 40u);
        float lo = 1e9f, hi = -1e9f;
        for (const Drawn& r : rings) {
            lo = std::min(lo, r.diameter() / 2);
            hi = std::max(hi, r.diameter() / 2);
            EXPECT_NEAR(r.color.a, 0.5, 1.0 / 255) << "at half the colour's alpha";
        }
        EXPECT_GE(lo, c.inner) << c.level;
        EXPECT_LE(hi, c.outer) << c.level;
        // Over forty draws the radii must cover more than three tenths of the band: 3 units at
        // level 1, 1.5 at level 0.5.
        EXPECT_GT(hi - lo, (c.outer - c.inner) * 0.3f) << "it flickers";
    }
    forget();
    // A level of zero or below records no shape at all, not even a ring lying on the entity's own
    // radius.
    osc.draw_level_ring(&g, 0xFFFFFFFFu, 0);
    osc.draw_level_ring(&g, 0xFFFFFFFFu, -1);
    EXPECT_TRUE(g.shapes().empty());
}

TEST_F(EntityDraw, EachPeakIsShownOnceThenTaken) {
    KelvaneGeneratorOscillator osc(48000);
    osc.set_radius(50);
    refresh(osc);
    // Stored after refresh, as the peak is read by draw itself. Drawing takes the value and leaves
    // 0, so the second draw has no level to show.
    osc.peak.store(0.5f);
    osc.draw(&g);
    EXPECT_EQ(osc.peak.load(), 0.0f);
    EXPECT_EQ(drawn(Prim::ring).size(), 2u) << "radius and level ring";
    forget();
    osc.draw(&g);
    EXPECT_EQ(drawn(Prim::ring).size(), 1u);
}

TEST_F(EntityDraw, ListenerLinesFollowTheHeardGainsAndTheRingTheLevel) {
    KelvaneListener listener;
    listener.set_position({100, 100, 0});
    // Each entry is the position of a heard source followed by its gain.
    listener.heard = {{200, 100, 0, 1.0f}, {100, 300, 0, 0.25f}};
    listener.peak = 0.5f;
    refresh(listener);
    // Set after refresh and still expected in the alphas below, so muting shows without a new
    // display copy.
    listener.mute = true;
    listener.draw(&g);
    const std::vector<Drawn> lines = drawn(Prim::line);
    ASSERT_EQ(lines.size(), 2u);
    // `lo` and `hi` bound the line, so `hi` is its far end only because the source lies to the
    // right of the listener at the same height.
    EXPECT_EQ(lines[0].hi, glm::vec2(200, 100));
    EXPECT_NEAR(lines[0].color.a, muted, 1.0 / 255);
    // Muting and gain multiply: 0.314 * 0.25 is about 0.078.
    EXPECT_NEAR(lines[1].color.a, muted * 0.25f, 1.0 / 255);
    const std::vector<Drawn> rings = drawn(Prim::ring);
    ASSERT_EQ(rings.size(), 1u);
    // The icon's radius of 24 takes the place of a set radius here: at level 0.5 the ring lies
    // between 24 + 5 = 29 and 24 + 10 = 34.
    EXPECT_GE(rings[0].diameter() / 2, 24 + 10 * 0.5f - 1e-3);
    EXPECT_LE(rings[0].diameter() / 2, 24 + 20 * 0.5f + 1e-3);
}

TEST_F(EntityDraw, StereoListenerMarksItsHeading) {
    KelvaneListenerStereo listener;
    listener.set_position({100, 100, 0});
    listener.heading = {1, 0, 0};
    refresh(listener);
    listener.draw(&g);
    std::vector<Drawn> marks;
    for (const Drawn& d : drawn(Prim::line)) {
        // The stroke weight picks the two heading marks out from other lines the listener may
        // draw.
        if (d.weight == 4) marks.push_back(d);
    }
    ASSERT_EQ(marks.size(), 2u);
    // The front mark starts 28 units from the centre, 4 beyond the icon's edge, and is 20 long.
    // The rear mark also starts at 28 but is a third as long, 6.67, ending 34.67 from the centre.
    EXPECT_EQ(marks[0].lo, glm::vec2(128, 100));
    EXPECT_EQ(marks[0].hi, glm::vec2(148, 100));
    EXPECT_NEAR(marks[1].lo.x, 100 - 34.666668f, 1e-4);
    EXPECT_NEAR(marks[1].hi.x, 72, 1e-4);
}

// A generator added after the listener's tables were laid out is heard unsmoothed every frame; its
// line must still be drawn once, not once per frame since the last refill.
TEST_F(EntityDraw, AGeneratorBeyondTheListenersTablesGetsOneLine) {
    KelvaneGeneratorOscillator near(48000), late(48000);
    near.set_position({110, 100, 0});
    late.set_position({100, 120, 0});
    // The listener is 10 units from one generator and 20 from the other, so a radius of 100 has it
    // well inside both.
    for (KelvaneGeneratorOscillator* o : {&near, &late}) o->set_radius(100);
    KelvaneGeneratorOscillator gone(48000);
    KelvaneListener listener;
    listener.set_position({100, 100, 0});
    listener.update_capacity({&near, &gone});  // room in `heard`, but `late` has no place
    const std::vector<KelvaneGenerator*> room = {&near, &late};
    // Twenty mixes go by without a drawing in between. A line added for `late` on each of them
    // would leave twenty entries in `heard`.
    for (int frame = 0; frame < 20; ++frame) {
        float l, r;
        // The mixed samples are not looked at; mix is called for what it enters in `heard`.
        listener.mix(room, l, r);
    }
    refresh(listener);
    listener.draw(&g);
    int to_late = 0, to_near = 0;
    for (const Drawn& d : drawn(Prim::line)) {
        // Each match adds 1. Exact comparison holds because the coordinates are small whole
        // numbers, and (100, 100) is `lo` for both lines, as the generators lie to the right of
        // the listener and below it.
        to_late += d.lo == glm::vec2(100, 100) && d.hi == glm::vec2(100, 120);
        to_near += d.lo == glm::vec2(100, 100) && d.hi == glm::vec2(110, 100);
    }
    EXPECT_EQ(to_near, 1);
    EXPECT_EQ(to_late, 1);
}

TEST_F(EntityDraw, CircleTransporterMarksPhaseZeroAcrossItsRim) {
    KelvaneTransporterCircle circle(48000);
    circle.set_position({300, 200, 0});
    circle.set_radius(100);
    circle.rotation = 90;  // phase 0 to the right
    refresh(circle);
    circle.draw(&g);
    const std::vector<Drawn> lines = drawn(Prim::line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].weight, 4);
    // The mark crosses the rim, 10 units to either side of radius 100: from 300 + 90 to 300 + 110.
    EXPECT_NEAR(lines[0].lo.x, 390, 1e-3);
    EXPECT_NEAR(lines[0].hi.x, 410, 1e-3);
    EXPECT_NEAR(lines[0].lo.y, 200, 1e-3);
    const std::vector<Drawn> rings = drawn(Prim::ring);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_NEAR(rings[0].diameter(), 200, 1e-3);
}

TEST_F(EntityDraw, ABAndPathDrawTheirLinesHandlesAndStartMarks) {
    Made ab = make("transporter_ab");
    refresh(*ab.entity);
    ab.entity->draw(&g);
    ASSERT_EQ(drawn(Prim::line).size(), 1u);
    EXPECT_EQ(drawn(Prim::line)[0].lo, glm::vec2(200, 200));
    EXPECT_EQ(drawn(Prim::line)[0].hi, glm::vec2(300, 200));
    // One icon for each end.
    EXPECT_EQ(drawn(Prim::image).size(), 2u);
    ASSERT_EQ(drawn(Prim::ring).size(), 1u);
    EXPECT_NEAR(drawn(Prim::ring)[0].diameter(), 20, 1e-3);
    EXPECT_NEAR(drawn(Prim::ring)[0].centre().x, 200, 1e-3) << "at A";

    struct Case {
        int points;
        bool closed;
        size_t lines;
    } cases[] = {{3, true, 3}, {3, false, 2}, {2, true, 1}, {1, true, 0}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << (c.closed ? " closed" : " open"));
        KelvaneTransporterPath path(48000);
        path.closed = c.closed;
        // Every other point is 50 lower, so the points do not lie on one straight line: (0, 0),
        // (100, 50), (200, 0).
        for (int i = 0; i < c.points; ++i) path.add_point({100.0f * i, 50.0f * (i % 2), 0});
        refresh(path);
        forget();
        path.draw(&g);
        EXPECT_EQ(drawn(Prim::line).size(), c.lines);
        EXPECT_EQ(drawn(Prim::image).size(), static_cast<size_t>(c.points));
        // The start mark needs a first point to stand at, so an empty path has none. Asserting the
        // count also covers the access to element 0 below.
        ASSERT_EQ(drawn(Prim::ring).size(), c.points > 0 ? 1u : 0u);
        if (c.points > 0) {
            EXPECT_NEAR(drawn(Prim::ring)[0].centre().x, 0, 1e-3) << "at the first point";
        }
    }
}

TEST_F(EntityDraw, ManipulatorDrawsWeightedLinksItsZoneAndTheHalfWeightRing) {
    KelvaneManipulatorPitch pitch;
    pitch.set_position({300, 200, 0});
    pitch.links.reserve(4);
    pitch.links.push_back({350, 200, 0, 0.5f});
    refresh(pitch);
    pitch.draw(&g);
    ASSERT_EQ(drawn(Prim::line).size(), 1u);
    // A link's weight is its line's alpha.
    EXPECT_NEAR(drawn(Prim::line)[0].color.a, 0.5, 1.0 / 255);
    ASSERT_EQ(drawn(Prim::ring).size(), 1u);
    // No radius was set, so the zone is drawn at the manipulator's initial radius of 100.
    EXPECT_NEAR(drawn(Prim::ring)[0].diameter(), 200, 1e-3);
    ASSERT_EQ(drawn(Prim::dashes).size(), 1u);
    // The dashed ring lies at half the radius. Its tolerance is wider, since the dash ends need
    // not fall on the circle's outermost points.
    EXPECT_NEAR(drawn(Prim::dashes)[0].diameter(), 100, 0.05);
    // The circumference of 314.16 over 6 is 52.36, cut down to 52 dashes of two vertices each.
    EXPECT_EQ(drawn(Prim::dashes)[0].vertices, 2u * 52u) << "50 × 2π / 6 dashes";
}

TEST_F(EntityDraw, TriggerFlashesFor120MillisecondsAfterTheFrameThatTookTheFiring) {
    KelvaneManipulatorTrigger trigger;
    trigger.set_position({300, 200, 0});
    refresh(trigger);
    trigger.fired.store(true);
    // The clock may advance during draw, so it is read on both sides and flash_until must lie
    // between the two readings plus 120.
    const int64_t before = ostrel::millis();
    trigger.draw(&g);
    EXPECT_FALSE(trigger.fired.load()) << "taken";
    EXPECT_GE(trigger.flash_until, before + 120);
    EXPECT_LE(trigger.flash_until, ostrel::millis() + 120);
    std::vector<Drawn> discs = drawn(Prim::disc);
    // The flash is recorded first, so it lies behind the icon. It fills the whole zone, 200
    // across, at 0.3 alpha.
    ASSERT_EQ(discs.size(), 2u) << "the flash and the icon";
    EXPECT_NEAR(discs[0].diameter(), 200, 1e-3);
    EXPECT_NEAR(discs[0].color.a, 0.3, 1.0 / 255);

    // Setting the end to the present moment avoids a wait. It also fixes the limit: once the clock
    // has reached flash_until, the flash no longer shows.
    trigger.flash_until = ostrel::millis();  // the 120 ms are over
    forget();
    trigger.draw(&g);
    EXPECT_EQ(drawn(Prim::disc).size(), 1u) << "only the icon";
}

// The fixture for captions and comments. Expected texts are built by drawing each line with the
// same font, then compared by vertices with what the entity drew.
class RoomCaption : public DrawingTest {
protected:
    // The shapes `text` draws at (x, y) with the test font, for comparing captions.
    std::vector<ostrel::Vertex> text_at(const std::string& text, float x, float y) {
        // A recorder of its own keeps the reference text out of the shapes recorded in `g`.
        kelvane_test::RecordingGraphics ref(1024, 768);
        ref.textFont(font.get());
        ref.text_str(text, x, y);
        return ref.shapes().empty() ? std::vector<ostrel::Vertex>{} : ref.shapes()[0].vertices;
    }
    std::vector<std::vector<ostrel::Vertex>> texts() const {
        std::vector<std::vector<ostrel::Vertex>> out;
        for (const ostrel::UShape& s : g.shapes()) {
            // The vertices are taken as recorded, without the shape's model matrix, just as
            // text_at returns them.
            if (describe(s).prim == Prim::text) out.push_back(s.vertices);
        }
        return out;
    }
    // The caption lines expected under a room at (x, y).
    std::vector<std::vector<ostrel::Vertex>> caption(const std::vector<std::string>& lines, float x, float y) {
        g.textFont(font.get());
        const float asc = g.textAscent(), desc = g.textDescent();
        std::vector<std::vector<ostrel::Vertex>> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Each line is centred on x by its own width. The first baseline lies an ascent below
            // y + 28, which is 4 units under the icon's edge, and each further line is ascent plus
            // descent lower.
            out.push_back(text_at(lines[i], x - g.textWidth(lines[i]) / 2, y + 28 + asc + (asc + desc) * i));
        }
        // The font was set only for measuring. Taking it off again means the entity drawn next has
        // to set its own.
        g.textFont(nullptr);
        return out;
    }
};

// Compares place by place in recording order, to a thousandth of a unit. Colours and texture
// coordinates are not looked at, so equal positions alone do not prove equal letters.
bool same_positions(const std::vector<ostrel::Vertex>& a, const std::vector<ostrel::Vertex>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (glm::length(glm::vec2(a[i].position) - glm::vec2(b[i].position)) > 1e-3f) return false;
    }
    return true;
}

TEST_F(RoomCaption, ShowsTheLabelNoListenerAndThePeakWarningForOneSecond) {
    // The fixture leaves `font` null when the font file does not exist. Without it there are no
    // metrics to build an expected caption from, so the test is skipped instead of failing.
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    KelvaneGeneratorRoom room(48000);
    room.set_position({300, 200, 0});
    refresh(room);
    room.draw(&g);
    const std::string label = room.label();
    std::vector<std::vector<ostrel::Vertex>> expected = caption({label, "NO LISTENER"}, 300, 200);
    std::vector<std::vector<ostrel::Vertex>> got = texts();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(same_positions(got[i], expected[i])) << "line " << i;

    // A nested listener removes the second line; a peak above 1 warns for a second.
    room.room.listeners.push_back(new KelvaneListener);
    room.peak.store(1.5f);
    forget();
    // Read before draw so that the end of the warning can be held between two clock readings, each
    // plus 1000.
    const int64_t before = ostrel::millis();
    room.draw(&g);
    EXPECT_GE(room.peak_warning_until, before + 1000);
    EXPECT_LE(room.peak_warning_until, ostrel::millis() + 1000);
    expected = caption({label, "PEAK >0dB"}, 300, 200);
    got = texts();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(same_positions(got[1], expected[1]));
    const glm::vec4 red = glm::vec4(1, 0.25f, 0.25f, 1);
    // The first vertex stands for the line's colour; the distance is taken over all four channels.
    EXPECT_NEAR(glm::length(got[1][0].color - red), 0, 0.01);
    // The level ring takes the warning colour, at half alpha.
    bool red_ring = false;
    // The room's radius ring is in this list too, so one match is enough. Alpha is left out of the
    // comparison, because the level ring has only half of it.
    for (const Drawn& d : drawn(Prim::ring)) red_ring |= glm::length(glm::vec3(d.color) - glm::vec3(red)) < 0.01f;
    EXPECT_TRUE(red_ring);

    // Still warning on the next frames without a new peak, until the second is over.
    forget();
    // The first draw took the peak of 1.5, so only peak_warning_until can keep the warning up
    // here.
    room.draw(&g);
    EXPECT_EQ(texts().size(), 2u);
    // Ends the second without waiting for it; the label is the one line left.
    room.peak_warning_until = ostrel::millis();
    forget();
    room.draw(&g);
    EXPECT_EQ(texts().size(), 1u);

    // A clamped room never warns.
    room.clamp = true;
    room.peak.store(3.0f);
    forget();
    room.draw(&g);
    // The line above had set the time to the clock's reading, so the 0 shows that drawing a
    // clamped room also clears a warning left from before.
    EXPECT_EQ(room.peak_warning_until, 0);
    EXPECT_EQ(texts().size(), 1u);
}

class CommentDraw : public RoomCaption {};

TEST_F(CommentDraw, AnEmptyCommentShowsThePlaceholderFramedAroundIt) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    KelvaneCommentBox box;
    box.set_position({100, 50, 0});
    refresh(box);
    box.draw(&g);
    g.textFont(font.get());
    const float asc = g.textAscent(), desc = g.textDescent(), w = g.textWidth("/* */");
    g.textFont(nullptr);
    // w is the placeholder's width in the real font; 16 is the padding of 8 on both sides.
    EXPECT_FLOAT_EQ(box.box_width, w + 16);
    EXPECT_FLOAT_EQ(box.box_height, asc + desc + 16);
    ASSERT_EQ(drawn(Prim::box_fill).size(), 1u);
    // The fixture sets the scene background to 0xFF333333, and 0x33 / 255 is 51 / 255 = 0.2.
    EXPECT_EQ(drawn(Prim::box_fill)[0].color, glm::vec4(0.2f, 0.2f, 0.2f, 1.0f)) << "filled with the background";
    ASSERT_EQ(drawn(Prim::box_outline).size(), 1u);
    EXPECT_EQ(drawn(Prim::box_outline)[0].lo, glm::vec2(100, 50));
    EXPECT_EQ(drawn(Prim::box_outline)[0].hi, glm::vec2(100 + w + 16, 50 + asc + desc + 16));
    ASSERT_EQ(texts().size(), 1u);
    // The text starts 8 inside the box, at 100 + 8, with its baseline an ascent below 50 + 8.
    EXPECT_TRUE(same_positions(texts()[0], text_at("/* */", 108, 58 + asc)));
}

TEST_F(CommentDraw, TheCursorShowsOnEven30FramePeriodsAtItsColumn) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    KelvaneCommentBox box;
    box.set_position({100, 50, 0});
    box.text = "hello world";
    box.editing = true;
    box.cursor = 5;
    refresh(box);
    // Measured here, as the cursor is expected right behind the first five characters, "hello".
    g.textFont(font.get());
    const float asc = g.textAscent(), cw = g.textWidth("hello");
    g.textFont(nullptr);
    // frameCount is global to the program, so the value found is put back after the loop for the
    // tests that follow.
    const int saved = ostrel::frameCount;
    struct Case {
        int frame;
        bool shown;
    } cases[] = {{0, true}, {29, true}, {30, false}, {59, false}, {60, true}, {95, false}};
    for (const Case& c : cases) {
        ostrel::frameCount = c.frame;
        forget();
        box.draw(&g);
        // The cursor's bar is the only filled quad besides the box.
        const std::vector<Drawn> quads = drawn(Prim::box_fill);
        // The box comes first and the cursor's bar second, which the index below relies on.
        ASSERT_EQ(quads.size(), c.shown ? 2u : 1u) << "frame " << c.frame;
        if (c.shown) {
            EXPECT_NEAR(quads[1].centre().x, 100 + 8 + cw, 1e-3);
            EXPECT_NEAR(quads[1].hi.y, 58 + asc, 1e-3) << "its foot on the baseline";
        }
    }
    ostrel::frameCount = saved;
}

// Text far longer than the window: what shows is drawn as a shorter text would draw it, and no more.
class LongTextDraw : public RoomCaption {
protected:
    // The text shapes recorded in `from`, their vertices placed by their model matrices.
    static std::vector<std::vector<glm::vec2>> placed_texts(const kelvane_test::RecordingGraphics& from) {
        std::vector<std::vector<glm::vec2>> out;
        for (const ostrel::UShape& s : from.shapes()) {
            if (describe(s).prim != Prim::text) continue;
            std::vector<glm::vec2> corners;
            for (const ostrel::Vertex& v : s.vertices) corners.emplace_back(s.model_matrix * v.position);
            out.push_back(std::move(corners));
        }
        return out;
    }
    // What text_str draws at (x, y) with the test font, placed.
    std::vector<glm::vec2> placed_text_at(const std::string& text, float x, float y) {
        kelvane_test::RecordingGraphics ref(1024, 768);
        ref.textFont(font.get());
        ref.text_str(text, x, y);
        const auto all = placed_texts(ref);
        return all.empty() ? std::vector<glm::vec2>{} : all[0];
    }
    static bool same_places(const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            // A twentieth of a pixel is allowed for each vertex, more than in same_positions.
            if (glm::length(a[i] - b[i]) > 0.05f) return false;
        }
        return true;
    }
};

TEST_F(LongTextDraw, ALongCommentDrawsTheLinesThatShowAsTheirOwnCommentWould) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    // 5,000 lines of 40 characters without blanks, each line its own.
    std::string text;
    // Six digits and 34 equal letters make exactly 40 characters without a space, so the cuts fall
    // between the numbers and line i starts at character 40 * i. The number makes each line
    // different from all others.
    for (int i = 0; i < 5000; ++i) {
        const std::string number = std::to_string(100000 + i);
        text += number + std::string(40 - number.size(), static_cast<char>('a' + i % 26));
    }
    KelvaneCommentBox box;
    box.text = text;
    box.set_position({100, 50, 0});
    refresh(box);
    box.draw(&g);
    g.textFont(font.get());
    const float h = g.textAscent() + g.textDescent();
    g.textFont(nullptr);
    EXPECT_FLOAT_EQ(box.box_height, h * 5000 + 16) << "the box holds every line";
    const std::vector<std::vector<glm::vec2>> drawn = placed_texts(g);
    ASSERT_FALSE(drawn.empty());

    // The lines whose band reaches into the 768 rows of the window, and a comment of just those.
    const auto in_window = static_cast<size_t>(std::floor((768 - 58) / h)) + 1;
    EXPECT_LE(drawn.size(), in_window + 2) << "lines below the window are not drawn";
    KelvaneCommentBox part;
    part.text = text.substr(0, 40 * drawn.size());
    part.set_position({100, 50, 0});
    refresh(part);
    forget();
    part.draw(&g);
    const std::vector<std::vector<glm::vec2>> expected = placed_texts(g);
    ASSERT_EQ(expected.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(same_places(drawn[i], expected[i])) << "line " << i;

    // Moved up by 3,000 lines the box shows the lines from there on.
    box.set_position({100, 50 - 3000 * h, 0});
    refresh(box);
    forget();
    box.draw(&g);
    const std::vector<std::vector<glm::vec2>> moved = placed_texts(g);
    EXPECT_LE(moved.size(), in_window + 4);
    g.textFont(font.get());
    const float asc = g.textAscent();
    g.textFont(nullptr);
    // The first and the last line expected in the window; if either is missing, the range of drawn
    // lines is cut too short at that end.
    for (size_t i : {size_t{3000}, 3000 + in_window - 1}) {
        const std::vector<glm::vec2> line = placed_text_at(text.substr(i * 40, 40), 108, 58 + asc + h * (i - 3000));
        bool found = false;
        for (const std::vector<glm::vec2>& l : moved) found |= same_places(l, line);
        EXPECT_TRUE(found) << "line " << i;
    }
}

TEST_F(LongTextDraw, ALongRoomNameDrawsTheGlyphsThatReachIntoTheWindow) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    std::string name;
    // The name is centred on x = 512, so with 100,000 letters both its ends lie far outside the
    // window and the drawing has to leave glyphs out on either side.
    for (int i = 0; name.size() < 100000; ++i) name += static_cast<char>('a' + i % 26);
    KelvaneGeneratorRoom room(48000);
    room.text = name;
    room.set_position({512, 200, 0});
    refresh(room);
    room.draw(&g);
    ASSERT_FALSE(g.shapes().empty());

    // The name's quads as the font lays them out, placed as the caption places them.
    g.textFont(font.get());
    // The left end of the whole name, from which the quads below are measured.
    const float x0 = 512 - g.textWidth(name) / 2;
    g.textFont(nullptr);
    std::vector<ostrel::PFont::TexturedQuad> quads;
    ostrel::PFont::generate_text_quads(*font->font_data, *font->atlas_for(1), name, quads);
    // The first text drawn is the name; every glyph of it is one of those, inside the window or touching it.
    const auto first_text = std::find_if(g.shapes().begin(), g.shapes().end(),
                                         [](const ostrel::UShape& s) { return describe(s).prim == Prim::text; });
    ASSERT_NE(first_text, g.shapes().end());
    const ostrel::UShape& label = *first_text;
    std::map<long, const ostrel::PFont::TexturedQuad*> by_left;  // hundredths of a pixel
    // Glyphs are looked up by their left edge, rounded to hundredths so that small float
    // differences between the two ways of placing them do not matter.
    for (const ostrel::PFont::TexturedQuad& quad : quads) by_left[std::lround(quad.corners[0].x * 100)] = &quad;
    size_t drawn = 0, inside = 0, outside = 0;
    // A glyph is two triangles, six vertices, the first of them at the quad's top left corner.
    for (size_t q = 0; q + 6 <= label.vertices.size(); q += 6) {
        ++drawn;
        const float left = (label.model_matrix * label.vertices[q].position).x - x0;
        const auto same = by_left.find(std::lround(left * 100));
        ASSERT_NE(same, by_left.end()) << "a glyph at " << left;
        const ostrel::PFont::TexturedQuad& quad = *same->second;
        // The place alone does not tell which letter was drawn; the texture coordinates do.
        EXPECT_EQ(glm::vec2(label.vertices[q].tex_coord), glm::vec2(quad.corners[0].u, quad.corners[0].v));
        // A glyph counts as outside when its right edge is left of -1 or its left edge right of
        // 1025, a pixel of slack on both sides of the 1024 wide window.
        outside += x0 + quad.corners[1].x < -1 || x0 + quad.corners[0].x > 1025;
    }
    EXPECT_EQ(outside, 0u) << "glyphs drawn beside the window, of " << drawn;
    // And every glyph well inside the window is drawn.
    for (const ostrel::PFont::TexturedQuad& quad : quads)
        inside += x0 + quad.corners[0].x > 1 && x0 + quad.corners[1].x < 1023;
    // Every glyph that is fully inside must be there, with room for up to four more that only
    // touch the edges.
    EXPECT_GE(drawn, inside);
    EXPECT_LE(drawn, inside + 4);
    // Guards the two limits above, which would also hold for a window showing next to nothing.
    EXPECT_GT(inside, 60u);
}

// Tens of millions of pixels from its ends, what shows of a long name lies as evenly as a short name: centred at
// a float position that far out, its glyphs fell on every fourth pixel.
TEST_F(LongTextDraw, TheMiddleOfAVeryLongNameKeepsItsPixels) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    // How far apart the glyphs of the name drawn lie, each distance once.
    const auto gaps = [&](const std::string& name) {
        forget();
        KelvaneGeneratorRoom room(48000);
        room.text = name;
        room.set_position({512, 200, 0});
        refresh(room);
        room.draw(&g);
        const std::vector<std::vector<glm::vec2>> texts = placed_texts(g);
        std::vector<float> lefts;
        if (!texts.empty()) {
            for (size_t q = 0; q + 6 <= texts[0].size(); q += 6) {
                float left = texts[0][q].x;
                // The leftmost of the six vertices is taken, so the result does not depend on the
                // order of a quad's corners.
                for (size_t k = 1; k < 6; ++k) left = std::min(left, texts[0][q + k].x);
                lefts.push_back(left);
            }
        }
        std::sort(lefts.begin(), lefts.end());
        std::set<float> apart;
        for (size_t i = 1; i < lefts.size(); ++i) apart.insert(lefts[i] - lefts[i - 1]);
        return apart;
    };
    // Sixty letters fit into the window whole, so this set holds the distances the font gives
    // where positions are small.
    const std::set<float> short_name = gaps(std::string(60, 'n'));
    ASSERT_FALSE(short_name.empty());
    // At about 14 pixels a letter the name is over 40 million pixels long and starts some 21
    // million left of the window. Beyond 2^24 = 16,777,216 a float no longer holds every whole
    // number, so positions counted from the name's start would lose pixels.
    const std::set<float> long_name = gaps(std::string(3000000, 'n'));
    ASSERT_FALSE(long_name.empty());
    // The distances are compared exactly: each must be one that the short name has as well.
    for (const float apart : long_name) EXPECT_EQ(short_name.count(apart), 1u) << "glyphs " << apart << " apart";
}

// A name `length` characters long, letters only; each variant another.
std::string long_name(size_t length, size_t variant) {
    std::string name(length, 'a');
    // Steps of 7 go through all 26 letters before repeating, and neighbours always differ. The
    // variant shifts the start by 3 letters, so variants 0 to 4 begin with a, d, g, j and m.
    for (size_t i = 0; i < length; ++i) name[i] = static_cast<char>('a' + (i * 7 + variant * 3) % 26);
    return name;
}

TEST_F(LongTextDraw, AFrameShapesWhatShowsOfLongNamesOnceTheyAreLaidOut) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    // A reference to the font's running count, so it moves on with every frame; `before` is a copy
    // to subtract.
    const uint64_t& shaped = font->font_data->shaped_glyphs;
    struct Case {
        const char* name;
        size_t rooms;
        size_t length;
    } cases[] = {{"a name of five million characters", 1, 5000000}, {"five names of a million each", 5, 1000000}};
    for (const Case& c : cases) {
        // Drops what the font kept from the case before, so each case starts by laying out its
        // names anew.
        font->clear_draw_cache();
        std::vector<std::unique_ptr<KelvaneGeneratorRoom>> rooms;
        for (size_t i = 0; i < c.rooms; ++i) {
            rooms.push_back(std::make_unique<KelvaneGeneratorRoom>(48000));
            rooms.back()->text = long_name(c.length, i);
            // Each room is set 150 to the right and 120 below the last, which keeps all five
            // inside the window: the fifth is at (800, 580).
            rooms.back()->set_position(
                {200.0f + 150.0f * static_cast<float>(i), 100.0f + 120.0f * static_cast<float>(i), 0});
        }
        // As in the window, the frame draws other texts with the font too, some new every frame (the info panel's
        // figures).
        int frames = 0;
        const auto frame = [&] {
            forget();
            for (const auto& room : rooms) {
                refresh(*room);
                room->draw(&g);
            }
            g.textFont(font.get());
            // The number grows with each frame, so this text is new to the font every time and has
            // to be shaped.
            g.text_str("FRAME " + std::to_string(++frames), 10, 750);
            g.textFont(nullptr);
        };
        // The first frame lays the names out in full, so no limit is set for it.
        frame();
        // The window shows about 70 characters of each name: at most a piece or two of it is shaped again.
        uint64_t before = shaped;
        frame();
        // Two pieces for each room: 2 for the single name, 10 for the five.
        EXPECT_LE(shaped - before, 2 * c.rooms * ostrel::SHAPING_PIECE) << c.name << ", the second frame";
        frame();
        EXPECT_EQ(texts().size(), 2 * c.rooms + 1) << c.name << ": each name and NO LISTENER, and the figure";
        // What the font holds of the names is about their text, not a list of 16 bytes a glyph.
        EXPECT_LT(font->draw_cache_bytes, c.rooms * c.length * 3 / 2) << c.name;

        // A key typed into the middle of the first name costs a few pieces, and so does the frame after.
        KelvaneGeneratorRoom& typed = *rooms.front();
        // The middle of the name is the part that shows, since the caption is centred. The edit
        // therefore changes what is drawn and moves everything after it.
        typed.cursor = typed.text.size() / 2;
        typed.insert_char('k');
        before = shaped;
        frame();
        // The limit is for the whole frame, with the other rooms' names and the new figure
        // included.
        EXPECT_LE(shaped - before, 6 * ostrel::SHAPING_PIECE) << c.name << ", a key typed";
        before = shaped;
        frame();
        EXPECT_LE(shaped - before, 2 * c.rooms * ostrel::SHAPING_PIECE) << c.name << ", the frame after";
    }
}

TEST_F(LongTextDraw, ANameTypedIntoIsShapedAroundTheKeyAndDrawsAsTheNameDrawnAfresh) {
    if (!font) GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    KelvaneGeneratorRoom room(48000);
    room.text = long_name(300000, 0);
    room.set_position({512, 200, 0});
    refresh(room);
    room.draw(&g);
    struct Key {
        const char* name;
        size_t at;  // in thousandths of the name
        bool deleted;
    } keys[] = {{"a key typed in the middle", 500, false},
                {"a key deleted in the middle", 500, true},
                {"a key typed near the start", 1, false},
                {"a key deleted near the end", 999, true},
                {"a key typed at the end", 1000, false}};
    for (const Key& k : keys) {
        // Multiplied before dividing, so nothing is lost early: 300,000 * 500 / 1000 is 150,000, 1
        // gives 300, and 1000 gives the end. The edits add up from one key to the next.
        room.cursor = room.text.size() * k.at / 1000;
        if (k.deleted) {
            room.delete_char();
        } else {
            // The name has small letters only, so a capital cannot be mistaken for a neighbour.
            room.insert_char('W');
        }
        // Read after the edit, so the count covers the drawing alone.
        const uint64_t before = font->font_data->shaped_glyphs;
        forget();
        room.draw(&g);
        // The pieces around the key, and those that show when the key moved them.
        EXPECT_LE(font->font_data->shaped_glyphs - before, 4 * ostrel::SHAPING_PIECE) << k.name;
        const std::vector<std::vector<glm::vec2>> typed = placed_texts(g);
        // The same room drawn with a font that never drew it, as a whole text laid out at once.
        std::unique_ptr<ostrel::PFont> fresh(ostrel::loadFont(jetbrains_thin, 24.0f));
        // The rooms' font is a shared static pointer. It must be set back before this round of the
        // loop ends, when `fresh` is destroyed and the pointer would be left dangling.
        KelvaneGeneratorRoom::font = fresh.get();
        forget();
        room.draw(&g);
        KelvaneGeneratorRoom::font = font.get();
        const std::vector<std::vector<glm::vec2>> afresh = placed_texts(g);
        // The first text is the name; equal counts are asserted before element 0 of both is read.
        ASSERT_EQ(typed.size(), afresh.size()) << k.name;
        EXPECT_TRUE(same_places(typed[0], afresh[0])) << k.name;
        // More than 60 glyphs of six vertices each, so two nearly empty drawings cannot pass as
        // equal.
        EXPECT_GT(typed[0].size(), 6u * 60) << k.name << ": the window's width of glyphs";
    }
}

}  // namespace
}  // namespace entity_drawing_test
