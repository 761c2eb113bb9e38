#pragma once
// The rectangle of an interface node, relative to its parent node's rectangle (Y up, canvas units).
//
// Anchors are fractions of the parent's rectangle; with both anchors at one point the node keeps
// `sizeDelta` as its size, with anchors apart it stretches and `sizeDelta` is added to the anchored
// span. `anchoredPosition` places the pivot relative to the pivot-weighted anchor point. The
// object's Transform supplies the node's scale (x, y) and its rotation about the screen axis (z).
// Sibling order (Transform sibling index) is draw order: later siblings are drawn on top and hit first.
//
// A top-left layout (anchors and pivot at (0, 1)) grows downwards with negative y, as lists do.
#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector2.h"
#include "platform/ui/Rect.h"

namespace vk {

class Canvas;

class RectTransform : public Component {
  VK_COMPONENT(RectTransform, Component)
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};
  // False: this node and everything under it is left out of pointer hit tests (a drag icon that
  // must not hide the drop target under it).
  bool blocksRaycasts = true;

  // The node's rectangle in its own space: origin at the pivot (x, y = lower-left corner).
  Rect GetRect() const;
  float Width() const { return GetRect().width; }
  float Height() const { return GetRect().height; }
  // Sets the size along one axis (0 = x, 1 = y) for the current anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // Own space -> screen pixels (y up), through every parent node and the canvas scale.
  Affine2 LocalToScreen() const;
  // Screen pixels (y up) -> a point in this node's own space. False when the node has zero scale.
  bool ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const;
  bool ContainsScreenPoint(Vector2 screen) const;
  // Axis-aligned bounds of the node's rectangle on the screen (pixels, y up).
  Rect ScreenBounds() const;
  // Moves the node (through anchoredPosition) so its pivot lands on a screen point: a drag picture
  // following the pointer. False when the parent collapses the plane.
  bool SetPivotScreenPosition(Vector2 screen);
  Vector2 PivotScreenPosition() const { return LocalToScreen().Apply({0, 0}); }
  // Turn of the node on the screen (degrees, counter-clockwise), through every parent; setting it
  // turns the node so it lies like another node (a picture dragged over a tilted slot).
  float ScreenRotation() const;
  void SetScreenRotation(float degrees);

  // The node's map into its parent's own space (or, for a canvas, into screen pixels), and its
  // rectangle, given the parent's rectangle (layout passes walk top-down and pass it in).
  Affine2 LocalToParentMatrix(const Rect& parentRect) const;
  Rect GetRectIn(const Rect& parentRect) const;
  // Both at once (one placement).
  void Layout(const Rect& parentRect, Affine2& toParent, Rect& rect) const;

  // This node is a canvas root (its canvas marks it when created).
  bool IsCanvas() const { return canvasRoot; }

  // The nearest parent node's rectangle component, or null at a canvas root.
  RectTransform* ParentRect() const;
  // The canvas this node is drawn on (itself, or above it); null when there is none.
  Canvas* FindCanvas() const;

  static void Reflect(TypeBuilder<RectTransform>& t) {
    t.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("blocksRaycasts", &RectTransform::blocksRaycasts);
  }

 private:
  friend class Canvas;
  bool canvasRoot = false;
  // Pivot position in the parent's own space and the node's size.
  void Place(Vector2& pivotInParent, Vector2& size, const Rect* parentRect = nullptr) const;
  Affine2 LocalToParent(const Rect* parentRect = nullptr) const;
};

// The rectangle component of an object, or null.
inline RectTransform* RectOf(const SceneObject& o) { return o.GetComponent<RectTransform>(); }

}  // namespace vk
