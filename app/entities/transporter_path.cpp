/*
 * Carries a point along a polyline whose corners are handles owned by the path. add_point and
 * remove_point keep the list and the length cache in step by raising shape_revision_, which the
 * handles also share through a pointer. Each advance moves the phase, refreshes the cached lengths
 * if the shape has changed, finds the segment that holds the travelled distance and interpolates
 * within it. The result stays in carry_point for current_point and touches. Drawing uses the
 * handles' display positions, while the motion uses their real ones.
 */
#include "app/entities/transporter_path.h"

#include <algorithm>

#include "app/entities/entity_drawing.h"
#include "framework/graphics/pgraphics.h"
#include "framework/json/json_value.h"

KelvaneTransporterPath::KelvaneTransporterPath(float rate) : KelvaneTransporter(rate) {}

KelvaneTransporterPath::~KelvaneTransporterPath() {
    for (KelvaneHandle* p : points) delete p;
}

void KelvaneTransporterPath::draw(ostrel::PGraphics* g) {
    const float a = mute ? kelvane_muted_alpha : 1.0f;
    const size_t n = points.size();
    g->pushStyle();
    g->noFill();
    g->stroke_color(get_foreground_color(a));
    g->strokeWeight(1);
    for (size_t i = 1; i < n; ++i) {
        const ostrel::PVector& p = points[i - 1]->display_position;
        const ostrel::PVector& q = points[i]->display_position;
        g->line(p.x, p.y, q.x, q.y);
    }
    // Two points closed would be the same line twice.
    if (n >= 3 && closed) {
        const ostrel::PVector& p = points.back()->display_position;
        const ostrel::PVector& q = points.front()->display_position;
        g->line(p.x, p.y, q.x, q.y);
    }
    for (KelvaneHandle* p : points) {
        p->alpha = a;
        p->draw(g);
    }
    if (n >= 1) g->circle(points.front()->display_position.x, points.front()->display_position.y, 20);
    g->popStyle();
}

void KelvaneTransporterPath::draw_radius(ostrel::PGraphics* g, float margin) {
    for (KelvaneHandle* p : points) p->draw_radius(g, margin);
}

const ostrel::PVector& KelvaneTransporterPath::position() const {
    // The last point stands for the whole path, so set_position moves that one alone and leaves
    // the others where they are.
    return points.empty() ? carry_point : points.back()->position();
}

void KelvaneTransporterPath::set_position(const ostrel::PVector& p) {
    if (!points.empty()) points.back()->set_position(p);
}

float KelvaneTransporterPath::radius() const { return radius_; }

void KelvaneTransporterPath::set_radius(float r) {
    radius_ = r;
    for (KelvaneHandle* p : points) p->set_radius(r);
}

std::string KelvaneTransporterPath::type_name() const { return "transporter_path"; }

std::string KelvaneTransporterPath::display_name() const { return "TransporterPath"; }

void KelvaneTransporterPath::collect_handles(std::vector<KelvaneEntity*>& out) {
    out.insert(out.end(), points.begin(), points.end());
}

std::vector<TweakParameter> KelvaneTransporterPath::get_tweak_parameters() {
    return {speed_tweak_parameter(),
            sync_tweak_parameter(),
            loop_tweak_parameter(),
            TweakParameter::make_bool(
                "CLOSED", [this] { return closed; }, [this](bool v) { closed = v; }),
            start_tweak_parameter(),
            mute_tweak_parameter()};
}

void KelvaneTransporterPath::serialize(ostrel::JSONObject& json) const {
    KelvaneTransporter::serialize(json);
    json.setBoolean("closed", closed);
}

void KelvaneTransporterPath::deserialize(const ostrel::JSONObject& json) {
    KelvaneTransporter::deserialize(json);
    if (json.hasKey("closed")) closed = json.getBoolean("closed");
}

void KelvaneTransporterPath::serialize_position(ostrel::JSONObject& json) const {
    json.setFloat("radius", radius_);
    auto list = std::make_unique<ostrel::JSONArray>();
    for (const KelvaneHandle* p : points) {
        auto o = std::make_unique<ostrel::JSONObject>();
        o->setInt("id", p->id);
        o->setFloat("x", p->position().x);
        o->setFloat("y", p->position().y);
        list->push(ostrel::JVal::make_object(std::move(o)));
    }
    json.put("points", ostrel::JVal::make_array(std::move(list)));
}

void KelvaneTransporterPath::deserialize_position(const ostrel::JSONObject& json) {
    // The radius is read before the points because add_point gives each new handle the current
    // radius_.
    if (json.hasKey("radius")) set_radius(json.getFloat("radius"));
    if (!json.hasKey("points")) return;
    const ostrel::JSONArray* list = json.getJSONArray("points");
    if (!list) return;
    for (int i = 0; i < list->size(); ++i) {
        const ostrel::JSONObject* o = list->getJSONObject(i);
        if (!o) continue;
        // Appending in stored order keeps the sequence of the polyline. Points already in the path
        // stay in front of the loaded ones.
        KelvaneHandle* h = add_point({o->getFloat("x"), o->getFloat("y"), 0});
        h->read_stored_id(*o, "id");
    }
}

KelvaneEntity* KelvaneTransporterPath::pick(const ostrel::PVector& point, float& best) {
    KelvaneEntity* picked = nullptr;
    // The same best is passed by reference through all the points, and the last handle to report a
    // hit is the one returned.
    for (KelvaneHandle* p : points) {
        if (KelvaneEntity* e = p->pick(point, best)) picked = e;
    }
    return picked;
}

const ostrel::PVector& KelvaneTransporterPath::current_point() const { return carry_point; }

KelvaneHandle* KelvaneTransporterPath::add_point(const ostrel::PVector& p, size_t index) {
    auto* h = new KelvaneHandle(this, radius_, p);
    h->shape_revision = &shape_revision_;
    // The clamp comes before the cast: the default SIZE_MAX becomes points.size(), which appends.
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(std::min(index, points.size())), h);
    reserve_cache();
    return h;
}

bool KelvaneTransporterPath::remove_point(KelvaneHandle* point) {
    const auto it = std::find(points.begin(), points.end(), point);
    if (it == points.end()) return false;
    // Taken out of the list before it is deleted, so that points never holds a dead pointer.
    points.erase(it);
    delete point;
    reserve_cache();
    return true;
}

void KelvaneTransporterPath::reserve_cache() {
    // A closed path has as many segments as points, the largest count refresh_lengths asks for, so
    // its resize calls during advance need no allocation.
    segment_lengths_.reserve(points.size());
    length_until_.reserve(points.size());
    ++shape_revision_;
}

void KelvaneTransporterPath::refresh_lengths() {
    const size_t n = points.size();
    // cached_revision_ starts at UINT64_MAX and so differs from revision 0, which makes the first
    // call compute. closed is a public field that changes without raising the revision, hence its
    // own comparison.
    if (shape_revision_ == cached_revision_ && cached_count_ == n && cached_closed_ == closed) return;
    cached_revision_ = shape_revision_;
    cached_count_ = n;
    cached_closed_ = closed;
    // Two points closed make two segments, there and back: 10 apart, the length is 20 and phase
    // 0.75 lies halfway along the return.
    const size_t segments = n < 2 ? 0 : (closed ? n : n - 1);
    // Within the capacity reserve_cache made, unless `points` was edited directly.
    segment_lengths_.resize(segments);
    length_until_.resize(segments);
    total_length_ = 0;
    for (size_t i = 0; i < segments; ++i) {
        // The modulo joins the last point to the first for the closing segment; an open path stops
        // before it. Lengths 3, 4 and 5 give the running sums 3, 7 and 12.
        segment_lengths_[i] = points[(i + 1) % n]->position().dist(points[i]->position());
        total_length_ += segment_lengths_[i];
        length_until_[i] = total_length_;
    }
}

double KelvaneTransporterPath::length() const { return total_length_; }

void KelvaneTransporterPath::advance(bool playing) {
    const size_t n = points.size();
    if (n == 0) return;
    // A single point leaves nothing to travel along, so the carried point just follows it and the
    // phase is not advanced.
    if (n == 1) {
        carry_point = points[0]->position();
        return;
    }
    advance_phase(playing, closed);
    refresh_lengths();
    // When the points coincide there is no length to divide the phase over, and the first point
    // serves for all.
    if (total_length_ <= 0) {
        carry_point = points[0]->position();
        return;
    }
    // The first segment whose end lies at or beyond s; rounding overshoot lands on the last one,
    // and zero-length segments are passed over.
    const double s = phase * total_length_;
    const size_t last = length_until_.size() - 1;
    // With the sums 3, 7 and 12 and phase 0.5, s is 6: the search lands on index 1, before is 3
    // and u is (6 - 3) / 4 = 0.75.
    const size_t i = std::min<size_t>(
        static_cast<size_t>(std::lower_bound(length_until_.begin(), length_until_.end(), s) - length_until_.begin()),
        last);
    const double l = segment_lengths_[i];
    const double before = i > 0 ? length_until_[i - 1] : 0;
    // At phase 0 the search can stop on a first segment of zero length; the test avoids dividing
    // by it and gives that segment's start.
    const double u = l > 0 ? (s - before) / l : 0;
    const ostrel::PVector& a = points[i]->position();
    const ostrel::PVector d = points[(i + 1) % n]->position() - a;
    carry_point.x = static_cast<float>(a.x + d.x * u);
    carry_point.y = static_cast<float>(a.y + d.y * u);
}

bool KelvaneTransporterPath::touches(const ostrel::PVector& p, float r) const {
    if (carry_point.dist(p) < r) return true;
    return std::any_of(points.begin(), points.end(), [&](const KelvaneHandle* h) { return h->position().dist(p) < r; });
}

ostrel::PVector KelvaneTransporterPath::nearest_point(const ostrel::PVector& p) const {
    if (points.empty()) return carry_point;
    const KelvaneHandle* best = points[0];
    float best_distance = best->position().dist(p);
    // Only the handles count here, not the lines between them. The strict comparison keeps the
    // earlier point on a tie.
    for (const KelvaneHandle* h : points) {
        const float d = h->position().dist(p);
        if (d < best_distance) {
            best = h;
            best_distance = d;
        }
    }
    return best->position();
}
