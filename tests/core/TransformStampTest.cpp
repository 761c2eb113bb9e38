// Transform change stamps: every way of moving an object, or anything above it, makes its world
// stamp newer; reading, re-ordering siblings and moving an unrelated object do not.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {
namespace {

// Compares change stamps before and after single edits to a small object tree, then drains the
// queue of watched transforms after a series of edits. Stamps are measured against one counter
// shared by all transforms, so a value noted earlier tells whether a later stamp is newer. The
// stamp tests start from new worlds, while the queue test keeps one tree and lets its steps build
// on each other. The members here are built in order, so the world comes first and a parent stands
// before its children.
struct Family {
  World world;
  SceneObject& root = world.CreateObject("root");
  SceneObject& child = world.CreateObject("child", &root);
  SceneObject& leaf = world.CreateObject("leaf", &child);
  SceneObject& sibling = world.CreateObject("sibling", &root);
  SceneObject& other = world.CreateObject("other");
};

TEST(TransformStamps, EveryChangeOnTheChainIsSeenBelowAndNothingElseIs) {
  using Change = std::function<void(Family&)>;
  struct Case {
    const char* what;
    Change change;
    bool leafMoves;
  };
  const Case cases[] = {
      {"leaf local position", [](Family& f) { f.leaf.GetTransform().SetLocalPosition({1, 2, 3}); }, true},
      {"leaf local rotation", [](Family& f) { f.leaf.GetTransform().SetLocalRotation(Quaternion::Euler({0, 30, 0})); }, true},
      {"leaf local scale", [](Family& f) { f.leaf.GetTransform().SetLocalScale({2, 2, 2}); }, true},
      {"leaf local euler", [](Family& f) { f.leaf.GetTransform().SetLocalEulerAngles({0, 10, 0}); }, true},
      {"leaf world position", [](Family& f) { f.leaf.GetTransform().SetPosition({5, 0, 0}); }, true},
      {"leaf world rotation", [](Family& f) { f.leaf.GetTransform().SetRotation(Quaternion::Euler({10, 0, 0})); }, true},
      {"leaf pose", [](Family& f) { f.leaf.GetTransform().SetPositionAndRotation({1, 1, 1}, Quaternion::Identity()); }, true},
      {"leaf translate", [](Family& f) { f.leaf.GetTransform().Translate({0, 1, 0}); }, true},
      {"leaf rotate (local)", [](Family& f) { f.leaf.GetTransform().Rotate({0, 45, 0}); }, true},
      {"leaf rotate (world)", [](Family& f) { f.leaf.GetTransform().Rotate({0, 45, 0}, true); }, true},
      {"leaf look at", [](Family& f) { f.leaf.GetTransform().LookAt({0, 0, 10}); }, true},
      {"leaf re-parented", [](Family& f) { f.leaf.GetTransform().SetParent(&f.other.GetTransform()); }, true},
      {"leaf re-parented, local pose kept", [](Family& f) { f.leaf.GetTransform().SetParent(nullptr, false); }, true},
      {"parent moved", [](Family& f) { f.child.GetTransform().SetLocalPosition({0, 4, 0}); }, true},
      {"root turned", [](Family& f) { f.root.GetTransform().SetRotation(Quaternion::Euler({0, 90, 0})); }, true},
      {"root scaled", [](Family& f) { f.root.GetTransform().SetLocalScale({3, 1, 1}); }, true},
      {"sibling moved", [](Family& f) { f.sibling.GetTransform().SetPosition({9, 9, 9}); }, false},
      {"unrelated object moved", [](Family& f) { f.other.GetTransform().SetPosition({9, 9, 9}); }, false},
      {"sibling order changed", [](Family& f) { f.sibling.GetTransform().SetAsFirstSibling(); }, false},
      {"poses read", [](Family& f) { (void)f.leaf.GetTransform().Position(); (void)f.root.GetTransform().LossyScale(); }, false},
  };
  for (const Case& c : cases) {
    // A new tree for each row keeps one change from leaking into the next: a leaf re-parented away
    // from child would otherwise miss the row that moves child.
    Family f;
    // Both values are read before the change and compared only with later ones, because the
    // counter is static and carries on from earlier rows.
    const uint64_t seen = f.leaf.GetTransform().WorldChangeStamp();
    const uint64_t counter = Transform::ChangeCounter();
    c.change(f);
    EXPECT_EQ(f.leaf.GetTransform().WorldChangeStamp() > seen, c.leafMoves) << c.what;
    // Whoever watches the whole world sees that something (anything) changed.
    EXPECT_EQ(Transform::ChangeCounter() > counter, c.what != std::string("poses read") &&
                                                       c.what != std::string("sibling order changed"))
        << c.what;
  }
}

TEST(TransformStamps, NewAndCopiedObjectsAreNewerThanAnythingSeenBefore) {
  World world;
  SceneObject& a = world.CreateObject("a");
  // Taken after a exists and before b does, so it separates the two: a's stamp must not exceed it
  // and b's must.
  const uint64_t seen = Transform::ChangeCounter();
  SceneObject& b = world.CreateObject("b", &a);
  EXPECT_GT(b.GetTransform().WorldChangeStamp(), seen);
  // Copying a brings its child b along, so GetChild(0) below is the copy of b, and it needs a new
  // stamp too.
  SceneObject& copy = world.Instantiate(a, {1, 0, 0}, Quaternion::Identity());
  EXPECT_GT(copy.GetTransform().WorldChangeStamp(), seen);
  EXPECT_GT(copy.GetTransform().GetChild(0)->WorldChangeStamp(), seen);
  EXPECT_LE(a.GetTransform().WorldChangeStamp(), seen);
}

// Watched transforms: a change on or above one (pose, parent, layer) queues the changed transform
// once per drain; changes elsewhere queue nothing; watches follow re-parenting and a torn-down
// transform leaves the queue.
TEST(TransformStamps, ChangesAboveWatchedTransformsAreQueuedOnce) {
  World world;
  SceneObject& root = world.CreateObject("Root");
  SceneObject& mid = world.CreateObject("Mid", &root);
  SceneObject& leaf = world.CreateObject("Leaf", &mid);
  SceneObject& other = world.CreateObject("Other");
  leaf.GetTransform().Watch();
  // Empties the queue after the set-up, so that the first row sees only its own changes.
  world.TakeWatchedMoves();
  EXPECT_EQ(root.GetTransform().WatchesBelow(), 1);
  using Moves = std::vector<Transform*>;
  struct Case {
    const char* what;
    std::function<void()> change;
    Moves queued;
  };
  Transform* r = &root.GetTransform();
  Transform* m = &mid.GetTransform();
  Transform* l = &leaf.GetTransform();
  Transform* o = &other.GetTransform();
  // The rows share one tree and run in order. Moving mid under other is what makes the last two
  // rows true: other is then queued and root no longer is, the reverse of the rows above.
  const Case cases[] = {
      {"leaf moved twice",
       [&] {
         l->SetLocalPosition({1, 0, 0});
         l->SetLocalPosition({2, 0, 0});
       },
       {l}},
      {"root turned, then mid scaled",
       [&] {
         // The queue holds the transforms that were changed, in order of change, not the watched
         // leaf whose world pose follows from them.
         r->SetLocalRotation(Quaternion::Euler(0, 30, 0));
         m->SetLocalScale({2, 2, 2});
       },
       {r, m}},
      {"a transform beside it",
       [&] {
         o->SetLocalPosition({5, 0, 0});
       },
       {}},
      {"leaf's layer", [&] { leaf.SetLayer(3); }, {l}},
      {"another object's layer", [&] { other.SetLayer(3); }, {}},
      {"mid moved under other", [&] { m->SetParent(o); }, {m}},
      {"other now above it",
       [&] {
         o->SetLocalPosition({6, 0, 0});
       },
       {o}},
      {"old parent no longer",
       [&] {
         r->SetLocalPosition({1, 1, 1});
       },
       {}},
  };
  for (const Case& c : cases) {
    c.change();
    // Taking the moves also empties the queue, so each row starts afresh. The vectors are compared
    // element by element, so order and duplicates matter.
    EXPECT_EQ(world.TakeWatchedMoves(), c.queued) << c.what;
  }
  // The count went with mid when it changed parents: root falls from 1 to 0 and other rises to 1.
  EXPECT_EQ(root.GetTransform().WatchesBelow(), 0);
  EXPECT_EQ(other.GetTransform().WatchesBelow(), 1);
  // Queued, then torn down before the drain: gone from the queue.
  m->SetLocalPosition({0, 0, 1});
  // mid's move was made while the watch still stood, so the empty drain below means its entry was
  // removed, not that none was made.
  leaf.GetTransform().Unwatch();
  world.Destroy(mid);
  EXPECT_TRUE(world.TakeWatchedMoves().empty());
  EXPECT_EQ(other.GetTransform().WatchesBelow(), 0);
  o->SetLocalPosition({7, 0, 0});
  EXPECT_TRUE(world.TakeWatchedMoves().empty()) << "no watch left";
}

}  // namespace
}  // namespace vk
