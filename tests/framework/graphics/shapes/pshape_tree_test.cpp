// The shape tree: single parent, insert positions, lookup order, cycles, and destruction inside a group.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/pshape.h"
#include "tests/support/warning_capture.h"

using ostrel::PShape;

namespace {

// Builds small trees of shapes and checks who owns whom after each addition, removal and deletion.
// Children come from the heap, because a group deletes whatever still hangs below it; a removed
// child belongs to the test again. Names registered on a group and bounds derived from its
// children have to follow each such change. Refused additions are recognised by the warnings that
// the base fixture collects.
class ShapeTree : public WarningCapture {};

// The caller owns the result until a group accepts it as a child.
PShape* named(const std::string& name) {
    auto* s = new PShape();
    s->name = name;
    return s;
}

std::vector<std::string> names(const PShape& group) {
    std::vector<std::string> out;
    for (const PShape* c : group.children) out.push_back(c->name);
    return out;
}

TEST_F(ShapeTree, InsertPositions) {
    struct Case {
        int index;
        std::vector<std::string> order;
    };
    // An index past the end, such as 7 with two children, and a negative one both append, and
    // neither counts as a mistake that deserves a warning.
    for (const Case& c : std::vector<Case>{{0, {"X", "A", "B"}},
                                           {1, {"A", "X", "B"}},
                                           {2, {"A", "B", "X"}},
                                           {7, {"A", "B", "X"}},
                                           {-1, {"A", "B", "X"}}}) {
        PShape group;
        group.addChild(named("A"));
        group.addChild(named("B"));
        group.addChild(named("X"), c.index);
        EXPECT_EQ(names(group), c.order) << "index " << c.index;
        // Passes the result of the name lookup through the index lookup and back, so the three
        // functions have to agree on the position.
        EXPECT_EQ(group.getChild(group.getChildIndex(group.findChild("X")))->name, "X");
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ShapeTree, SingleParentAndRemoval) {
    PShape first, second;
    PShape* a = named("A");
    PShape* b = named("B");
    first.addChild(a);
    first.addChild(b);
    // The first group still holds this child, so both forms of addChild() refuse it, and the
    // second group stays a plain geometry shape without children.
    second.addChild(a);
    EXPECT_TRUE(warned("PShape::addChild() child already has a parent; ignoring (single-parent invariant)"));
    second.addChild(a, 0);
    EXPECT_TRUE(warned("PShape::addChild(who,index): null or already-parented child"));
    second.addChild(nullptr);
    EXPECT_TRUE(warned("PShape::addChild() called with nullptr"));
    EXPECT_EQ(second.getChildCount(), 0);
    EXPECT_EQ(second.family, ostrel::GEOMETRY);

    first.removeChild(0);
    EXPECT_EQ(names(first), std::vector<std::string>{"B"});
    // The cleared parent is what lets the second group accept the shape next; accepting its first
    // child also turns that group into a GROUP.
    EXPECT_EQ(a->parent, nullptr);
    second.addChild(a);
    EXPECT_EQ(a->parent, &second);
    EXPECT_EQ(second.family, ostrel::GROUP);
    // Indices outside the list are ignored on removal and give null on reading; B is now the only
    // child, so 1 is already too far.
    first.removeChild(5);
    first.removeChild(-1);
    EXPECT_EQ(first.getChild(-1), nullptr);
    EXPECT_EQ(first.getChild(1), nullptr);
    PShape stranger;
    EXPECT_EQ(first.getChildIndex(&stranger), -1);
}

TEST_F(ShapeTree, FindChildPrefersRegistrationThenDepthFirst) {
    PShape root;
    PShape* a = named("a");
    PShape* deep = named("target");
    PShape* shallow = named("target");
    a->addChild(deep);
    root.addChild(a);
    root.addChild(shallow);
    EXPECT_EQ(root.findChild("target"), deep);  // reached first, although deeper
    PShape* registered = named("other");
    root.addChild(registered);
    // A registered name is looked up before the tree is searched, so it wins although the shape's
    // own name is different.
    root.addName("target", registered);
    EXPECT_EQ(root.getChild("target"), registered);
    // The search covers what lies below the shape, not the shape itself.
    root.name = "root";
    EXPECT_EQ(root.findChild("root"), nullptr);
}

TEST_F(ShapeTree, CyclesAreRefused) {
    PShape* root = new PShape();
    PShape* middle = new PShape();
    PShape* leaf = new PShape();
    root->addChild(middle);
    middle->addChild(leaf);
    root->addChild(root);
    EXPECT_TRUE(warned("PShape::addChild() child is this shape or one of its ancestors"));
    EXPECT_EQ(root->getChildCount(), 1);
    // A root added below its own descendant passes the single-parent test: it has no parent.
    leaf->addChild(root);
    // The overload with an index needs the ancestor check as well. A cycle would make recursion
    // over the tree endless and delete shapes twice.
    leaf->addChild(root, 0);
    EXPECT_TRUE(leaf->children.empty());
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->getWidth(), 0.0f);  // bounds recursion ends
    delete root;
}

TEST_F(ShapeTree, DestroyingAChildInAGroupDetachesIt) {
    auto group = std::make_unique<PShape>();
    PShape* a = named("A");
    PShape* b = named("B");
    a->vertex(0, 0);
    a->vertex(50, 0);
    b->vertex(0, 0);
    b->vertex(10, 0);
    group->addChild(a);
    group->addChild(b);
    group->addName("first", a);
    // Reading the width now makes the group work out bounds that include A, so the later 10 shows
    // that they were worked out again.
    EXPECT_EQ(group->getWidth(), 50.0f);
    delete a;  // must not leave a dangling child for the group to delete again
    EXPECT_EQ(names(*group), std::vector<std::string>{"B"});
    EXPECT_EQ(group->findChild("first"), nullptr);
    EXPECT_EQ(group->getWidth(), 10.0f);
}

TEST_F(ShapeTree, RemovedAndDestroyedShapesLeaveTheNameTables) {
    PShape root;
    PShape* mid = named("mid");
    PShape* leaf = named("leaf");
    mid->addChild(leaf);
    root.addChild(mid);
    root.addName("alias", leaf);
    mid->addName("alias", leaf);
    // The leaf leaves the root's tree along with its parent, so the root has to forget a name for
    // a shape two levels down.
    root.removeChild(0);
    EXPECT_EQ(root.findChild("alias"), nullptr);
    EXPECT_EQ(mid->findChild("alias"), leaf);  // still below mid
    root.addChild(mid);
    root.addName("alias", leaf);
    // Removal one level down has to clear the name in the group itself and in the ancestors above
    // it.
    mid->removeChild(0);
    EXPECT_EQ(root.findChild("alias"), nullptr);
    EXPECT_EQ(mid->findChild("alias"), nullptr);
    // No group holds the leaf any more, so the test has to delete it; the root still deletes the
    // middle shape.
    delete leaf;
}

// The sanitizer run reports a leak if the subtree survives and a use after free if the removed child does not.
TEST_F(ShapeTree, DestroyingAGroupDestroysItsSubtreeButNotRemovedChildren) {
    auto* group = new PShape();
    auto* inner = new PShape();
    inner->addChild(new PShape());
    group->addChild(inner);
    auto* kept = new PShape();
    group->addChild(kept);
    // Index 1 is the second child added, which now belongs to the test.
    group->removeChild(1);
    delete group;
    EXPECT_EQ(kept->parent, nullptr);
    kept->vertex(1, 2);
    kept->vertex(4, 2);
    EXPECT_EQ(kept->getWidth(), 3.0f);
    delete kept;
}

TEST_F(ShapeTree, ChangesMarkAncestorsUpToTheFirstDirtyOne) {
    PShape root;
    PShape* mid = new PShape();
    PShape* leaf = new PShape();
    mid->addChild(leaf);
    root.addChild(mid);
    // Settles the bounds first, so that the marks checked below come from invalidate_bounds().
    root.update_bounds();
    leaf->buffer_dirty = mid->buffer_dirty = false;
    leaf->invalidate_bounds();
    EXPECT_TRUE(root.bounds_dirty && mid->bounds_dirty && leaf->bounds_dirty && leaf->buffer_dirty);
    // Ancestors need new bounds, but their own vertices are unchanged, so their buffers stay
    // valid.
    EXPECT_FALSE(mid->buffer_dirty);
}

}  // namespace
