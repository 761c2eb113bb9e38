#pragma once
// A scroll view: `content` (a child node whose height the game sets, anchored at the top) moves
// inside `viewport` (this node when unset; give it a RectMask to clip). Dragging moves it with the
// pointer, the wheel by `scrollSensitivity` units a step; it never scrolls past either end.
#include "platform/core/Ref.h"
#include "platform/core/TypeBuilder.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"

namespace vk {

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler, public IScrollHandler {
  VK_COMPONENT(ScrollRect, Component)
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = false;
  bool vertical = true;
  float scrollSensitivity = 30;

  // 1 = top, 0 = bottom (as the scroll bar reads it).
  float VerticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value);
  // How far the content can move (units, >= 0).
  Vector2 ScrollRange() const;

  void OnBeginDrag(PointerEventData& e) override {}
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override {}
  void OnScroll(PointerEventData& e) override;

  static void Reflect(TypeBuilder<ScrollRect>& t) {
    t.Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Method("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
  }

 private:
  RectTransform* Viewport() const;
  void MoveBy(Vector2 units);
};

}  // namespace vk
