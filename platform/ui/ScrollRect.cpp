#include "platform/ui/ScrollRect.h"

#include <algorithm>

namespace vk {

RectTransform* ScrollRect::Viewport() const {
  if (RectTransform* v = viewport.Get()) return v;
  return Owner().GetComponent<RectTransform>();
}

Vector2 ScrollRect::ScrollRange() const {
  RectTransform* c = content.Get();
  RectTransform* v = Viewport();
  if (!c || !v) return {0, 0};
  Rect cr = c->GetRect(), vr = v->GetRect();
  return {std::max(0.0f, cr.width - vr.width), std::max(0.0f, cr.height - vr.height)};
}

void ScrollRect::MoveBy(Vector2 d) {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector2 range = ScrollRange();
  Vector2 p = c->anchoredPosition;
  // The content rests at its top-left: y = 0 shows the top, y = range.y the bottom; x = 0 the left.
  if (vertical) p.y = std::clamp(p.y + d.y, 0.0f, range.y);
  if (horizontal) p.x = std::clamp(p.x + d.x, -range.x, 0.0f);
  c->anchoredPosition = p;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content.Get();
  RectTransform* v = Viewport();
  if (!c || !v) return;
  // Pointer movement in screen pixels -> the viewport's units.
  Vector2 a, b;
  if (!v->ScreenPointToLocalPoint(e.position - e.delta, a) || !v->ScreenPointToLocalPoint(e.position, b)) return;
  MoveBy(b - a);
}

void ScrollRect::OnScroll(PointerEventData& e) {
  // Wheel up (positive) shows what is above: the content moves down.
  MoveBy({e.scrollDelta.x * scrollSensitivity, -e.scrollDelta.y * scrollSensitivity});
}

float ScrollRect::VerticalNormalizedPosition() const {
  RectTransform* c = content.Get();
  Vector2 range = ScrollRange();
  if (!c || range.y <= 0) return 1;
  return 1 - std::clamp(c->anchoredPosition.y / range.y, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector2 range = ScrollRange();
  c->anchoredPosition.y = (1 - std::clamp(value, 0.0f, 1.0f)) * range.y;
}

}  // namespace vk
