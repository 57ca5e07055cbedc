// The shape tree: construction, destruction, children, names and change marking.
#include <algorithm>
#include <unordered_set>

#include "framework/console/console.h"
#include "framework/graphics/pshape.h"

namespace ostrel {

// Maintains a tree in which a shape owns its children and deletes them with itself. A child has at
// most one parent, and attach() refuses links that would form a cycle, so walks up and down the
// tree end. Names are non-owning pointers that an ancestor may hold for a deep descendant, so they
// are dropped when a subtree leaves. Changes travel upwards as dirty flags, which update_bounds()
// later clears.
ShapeBufferOps shape_buffer_ops;

namespace {

void collect_subtree(const PShape* root, std::unordered_set<const PShape*>& out) {
    out.insert(root);
    for (const PShape* child : root->children) {
        if (child) collect_subtree(child, out);
    }
}

}  // namespace

PShape::PShape(int family) : family(family) {}

PShape::~PShape() {
    if (parent) {
        // Deleted while still in a group: leave it, or the group would delete it a second time.
        PShape* holder = parent;
        auto& siblings = holder->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // Must run before the children are deleted below, as it walks this whole subtree to find
        // the names to drop.
        holder->forget_names_of(this);
        holder->invalidate_bounds();
        parent = nullptr;
    }
    for (PShape* child : children) {
        if (!child) continue;
        child->parent = nullptr;  // this shape is going: the child must not try to leave it
        delete child;
    }
    children.clear();
    release_buffer();
}

// `gone` takes its whole subtree along, so names for its descendants go too, here and in each
// ancestor. The first loop avoids collecting the subtree when no holder has names.
void PShape::forget_names_of(const PShape* gone) {
    bool any_names = false;
    for (const PShape* holder = this; holder && !any_names; holder = holder->parent) {
        any_names = !holder->named_children.empty();
    }
    if (!any_names) return;
    std::unordered_set<const PShape*> subtree;
    collect_subtree(gone, subtree);
    for (PShape* holder = this; holder; holder = holder->parent) {
        std::erase_if(holder->named_children, [&](const auto& entry) { return subtree.count(entry.second) > 0; });
    }
}

// A child that is refused stays with the caller; to move one, take it out with removeChild()
// first.
void PShape::addChild(PShape* child) {
    if (!child) {
        warning("PShape::addChild() called with nullptr");
    } else if (child->parent) {
        warning("PShape::addChild() child already has a parent; ignoring (single-parent invariant)");
    } else {
        attach(child, -1);
    }
}

void PShape::addChild(PShape* child, int index) {
    if (!child || child->parent) {
        warning("PShape::addChild(who,index): null or already-parented child");
    } else {
        attach(child, index);
    }
}

void PShape::attach(PShape* child, int index) {
    // Starts at this shape itself, so adding a shape to itself is refused too.
    for (const PShape* up = this; up; up = up->parent) {
        if (up == child) {
            warning(
                "PShape::addChild() child is this shape or one of its ancestors; ignoring (the tree must stay "
                "acyclic)");
            return;
        }
    }
    // From now on beginShape() is refused and contains() answers false, though vertices already
    // recorded still count in the bounds.
    family = GROUP;
    child->parent = this;
    // With 3 children, index 1 inserts before the second; 3, being past the last, appends, as does
    // -1.
    if (index >= 0 && index < getChildCount()) {
        children.insert(children.begin() + index, child);
    } else {
        children.push_back(child);
    }
    invalidate_bounds();
}

// Does not delete the child: ownership passes to the caller, so fetch the pointer with getChild()
// beforehand.
void PShape::removeChild(int index) {
    if (index < 0 || index >= getChildCount()) return;
    PShape* child = children[static_cast<size_t>(index)];
    children.erase(children.begin() + index);
    if (child) {
        forget_names_of(child);
        child->parent = nullptr;
    }
    invalidate_bounds();
}

PShape* PShape::getChild(int index) {
    if (index < 0 || index >= getChildCount()) return nullptr;
    return children[static_cast<size_t>(index)];
}

int PShape::getChildCount() const { return static_cast<int>(children.size()); }

PShape* PShape::getChild(const std::string& wanted) { return findChild(wanted); }

// Own registered names win over the children's `name` fields. After that the search goes depth
// first, so a match deep in the first child comes before the second child itself.
PShape* PShape::findChild(const std::string& wanted) {
    if (auto named = named_children.find(wanted); named != named_children.end()) return named->second;
    for (PShape* child : children) {
        if (!child) continue;
        if (child->name == wanted) return child;
        if (PShape* found = child->findChild(wanted)) return found;
    }
    return nullptr;
}

// Looks at direct children only and gives -1 when there is no match.
int PShape::getChildIndex(PShape* child) const {
    auto it = std::find(children.begin(), children.end(), child);
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

// A repeated key replaces the earlier entry. The shape is not owned through its name.
void PShape::addName(const std::string& key, PShape* shape) { named_children[key] = shape; }

void PShape::invalidate_bounds() {
    bounds_dirty = true;
    buffer_dirty = true;
    // Stopping at the first dirty ancestor is enough, because those above it are already dirty:
    // update_bounds() cleans a shape only after its children. Ancestors' buffers are left alone.
    for (PShape* up = parent; up && !up->bounds_dirty; up = up->parent) up->bounds_dirty = true;
}

// The buffer stays valid, since the transform is not baked into the vertices.
void PShape::mark_transform_changed() {
    bounds_dirty = true;
    for (PShape* up = parent; up && !up->bounds_dirty; up = up->parent) up->bounds_dirty = true;
}

}  // namespace ostrel
