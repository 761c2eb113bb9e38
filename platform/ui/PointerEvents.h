#pragma once
// Pointer events of the retained interface. A component receives an event by deriving from the
// handler interface; the interface system delivers each event to the nearest object, from the node
// under the pointer up through its parents, that has a live handler for it (bubbling).
//
// The mouse is pointer -1 (button 0 left, 1 right, 2 middle); each touch finger is pointer <finger id>
// with button 0. Both drive the same events.
#include "platform/core/Ref.h"
#include "platform/math/Vector2.h"

namespace vk {

class SceneObject;

struct PointerEventData {
  int pointerId = -1;
  int button = 0;
  Vector2 position;       // screen pixels, y up
  Vector2 delta;          // movement since the last event of this pointer
  Vector2 pressPosition;  // where the press began
  Vector2 scrollDelta;
  int clickCount = 0;
  bool dragging = false;
  Ref<SceneObject> pointerEnter;   // node under the pointer (the deepest hit)
  Ref<SceneObject> pointerPress;   // object that received the press (its down or click handler)
  Ref<SceneObject> pointerDrag;    // object being dragged (known to the drop target)
  Ref<SceneObject> currentTarget;  // object receiving this call
  bool used = false;               // a handler may mark the event used
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};

}  // namespace vk
