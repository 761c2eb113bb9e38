/*
 * Lays out the canvases, sends pointer and keyboard input to their components, and draws the
 * result together with the touch controls, the immediate-mode interface, the loading bar and the
 * statistics overlay. Gather flattens the canvas trees into `nodes`, back to front; HitTest reads
 * that list backwards and DrawCanvases reads it forwards, so what is drawn on top is also hit
 * first. SampleInput gathers, handles pointers, then keys, then tints. Render opens an
 * immediate-mode frame, which either BuildUi or EndFrame closes. Objects are remembered between
 * events by id and looked up again at each use, because handlers may destroy them.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <SDL.h>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/input/OnScreenControls.h"
#include "platform/log/Log.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ImmediateGui.h"
#include "platform/ui/InputField.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiPainter.h"

namespace vk {

namespace {

// Gives null for an empty id, an id that no longer resolves, or an object that is not a
// SceneObject.
SceneObject* Live(ObjectId id) { return id.IsNull() ? nullptr : dynamic_cast<SceneObject*>(ResolveObject(id)); }

// Handlers of type H on one object (live components only).
template <typename H>
std::vector<H*> HandlersOn(SceneObject& o) {
  std::vector<H*> out;
  for (const auto& c : o.Components())
    if (c->IsActiveAndEnabled())
      if (auto* h = dynamic_cast<H*>(c.get())) out.push_back(h);
  return out;
}

// The nearest object from `start` up through its parents with a handler of type H.
template <typename H>
SceneObject* FindHandler(SceneObject* start) {
  for (SceneObject* o = start; o; o = o->Parent())
    if (!HandlersOn<H>(*o).empty()) return o;
  return nullptr;
}

// Calls every H handler on `o`; a handler may destroy or deactivate things, so the list is taken
// first and each handler's component is checked again before its call.
template <typename H, typename F>
bool SendTo(SceneObject* o, PointerEventData& e, F call) {
  if (!o) return false;
  std::vector<ObjectId> ids;
  for (const auto& c : o->Components())
    if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) ids.push_back(c->Id());
  // Handlers can read here which object is receiving the event, which may be a parent of the one
  // that was hit.
  e.currentTarget = o;
  for (ObjectId id : ids) {
    auto* c = dynamic_cast<Component*>(ResolveObject(id));
    if (!c || !c->IsActiveAndEnabled()) continue;
    call(*dynamic_cast<H*>(c), e);
  }
  // The result says that handlers existed when the list was taken, even if all of them were gone
  // or disabled before their turn.
  return !ids.empty();
}

// Only the nearest object with a handler gets the event; it does not travel further up. The return
// value is that object, or null if there is none.
template <typename H, typename F>
SceneObject* Bubble(SceneObject* start, PointerEventData& e, F call) {
  SceneObject* target = FindHandler<H>(start);
  if (target) SendTo<H>(target, e, call);
  return target;
}

// Rectangles that do not overlap give a zero-sized result, never a negative size.
Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y), x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// A centred label in screen pixels (y up) for the built-in drawings.
void CenteredLabel(UiPainter& painter, FontLibrary& fonts, const std::string& text, Vector2 centre, float size, Color color) {
  TextLayoutSettings st;
  st.size = size;
  // Only one line offset is passed to the painter below, so the label has to stay on one line.
  st.wrap = false;
  TextLayoutResult layout = LayoutText(fonts, ParseRichText(text, color, false), st);
  float offset = -layout.width * 0.5f;
  // Layouts are placed by their top-left corner: a label 100 wide and 20 high centred on (400,
  // 300) starts at x 350 with its top at y 310.
  painter.Text(layout, Affine2::Translate(centre.x, centre.y + layout.height * 0.5f), &offset);
}

// The first existing candidate wins: the world's content root, the source directory from the
// environment, the working directory, then a system path. An empty result means none was found.
std::string FindFontFile(World& w) {
  std::vector<std::string> candidates;
  if (!w.Content().Root().empty()) candidates.push_back(w.Content().Root() + "/fonts/DejaVuSans.ttf");
  if (const char* src = std::getenv("VK_SOURCE_DIR")) candidates.push_back(std::string(src) + "/content/fonts/DejaVuSans.ttf");
  candidates.push_back("content/fonts/DejaVuSans.ttf");
  candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // With an error code, a path that cannot be checked counts as absent instead of throwing.
  std::error_code ec;
  for (const std::string& c : candidates)
    if (std::filesystem::exists(c, ec)) return c;
  return {};
}

}  // namespace

// A null library means the shared one, so `fonts` can be used everywhere without a check. The
// caller's library is not owned and must outlive this object.
UiSystem::UiSystem(FontLibrary* f) : fonts(f ? f : &FontLibrary::Shared()) {
  overlay.SetSource("frame", [this] {
    // The average is in seconds: 0.02 shows as "20.00 ms" here and as "50" in the fps source. An
    // average of zero gives an empty text, which also avoids dividing by zero there.
    float t = overlay.AverageFrameTime();
    return t > 0 ? fmt::format("{:.2f} ms", t * 1000.0f) : std::string();
  });
  overlay.SetSource("fps", [this] {
    float t = overlay.AverageFrameTime();
    return t > 0 ? fmt::format("{:.0f}", 1.0f / t) : std::string();
  });
}

UiSystem::~UiSystem() = default;

ImmediateGui& UiSystem::Immediate() {
  // Created on first use. Other methods test the pointer instead of calling this, so merely asking
  // about the pointer or keyboard does not create the toolkit.
  if (!immediate) immediate = std::make_unique<ImmediateGui>(*fonts);
  return *immediate;
}

void UiSystem::Attach(World& w) {
  // SampleInput and Render both call this, so the setup below must run only when the world
  // changes.
  if (world == &w) return;
  world = &w;
  // Either system may be absent, so `input` and `render` are checked for null wherever they are
  // used.
  input = w.GetSystem<InputSystem>();
  render = w.GetSystem<RenderSystem>();
  if (render) {
    render->AddOverlay(this, 0);
    // The last finished frame's count (this frame's is still growing while the overlay is drawn).
    overlay.SetSource("draw calls", [this] { return std::to_string(lastDrawCalls); });
  }
  // Retained nodes under the point, or an immediate-mode control under the mouse (or first finger).
  if (input)
    input->SetPointerBlocker(
        [this](int, Vector2 p) { return IsOverUi(DeviceToUi(p)) || (immediate && immediate->WantsPointer()); });
  // The clipboard functions need SDL's video part, so the hooks are set only when it is running.
  if (input && input->Sdl() && SDL_WasInit(SDL_INIT_VIDEO)) {
    InputField::clipboardRead = [] {
      char* t = SDL_GetClipboardText();
      // The text is copied before SDL's buffer is released; that buffer belongs to the caller and
      // must go back through SDL_free.
      std::string s = t ? t : "";
      SDL_free(t);
      return s;
    };
    InputField::clipboardWrite = [](const std::string& s) { SDL_SetClipboardText(s.c_str()); };
  }
  if (!fonts->Loaded() && !fontTried) {
    // Set before the attempt, so a missing or refused font is tried and reported once, not again
    // for each new world.
    fontTried = true;
    std::string path = FindFontFile(w), error;
    if (path.empty()) Log::Error("No interface font found (content/fonts/DejaVuSans.ttf): text will not show");
    else if (!fonts->LoadFile(path, &error)) Log::Error("Interface font refused: {}", error);
  }
}

// Closes an immediate-mode frame that BuildUi has not closed already. The geometry is kept in
// undrawnGui, where BuildUi can still pick it up until the next Render clears it.
void UiSystem::EndFrame(World& w) {
  if (!immediate || !immediate->InFrame()) return;
  undrawnGui.Clear();
  immediate->EndFrame(undrawnGui);
}

void UiSystem::Shutdown(World& w) {
  if (render) render->RemoveOverlay(this);
  // The blocker captures `this`, so it must not stay registered once this system has stopped.
  if (input) input->SetPointerBlocker(nullptr);
  render = nullptr;
  input = nullptr;
}

void UiSystem::SetScreenSize(int w, int h) {
  // A zero or negative size is ignored and the last good one stays in force, so later divisions
  // and layouts do not see it.
  if (w > 0 && h > 0) {
    screenW = w;
    screenH = h;
    // Gather takes its screen rectangle from Canvas, so the two copies of the size must change
    // together.
    Canvas::SetScreenSize(w, h);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout

void UiSystem::Gather(World& w) {
  nodes.clear();
  // Raycast compares this stamp with the current frame to tell whether the list is out of date.
  gatheredFrame = w.Time().frameCount;
  std::vector<Canvas*> canvases;
  static const TypeInfo& canvasType = TypeInfo::Of<Canvas>();
  for (Component* comp : w.FindAllOfType(canvasType)) {
    auto* c = static_cast<Canvas*>(comp);
    if (!c->Enabled()) continue;
    SceneObject* p = c->Owner().Parent();
    if (p && p->GetComponentInParent<Canvas>()) continue;  // a nested canvas draws with its root
    canvases.push_back(c);
  }
  // The stable sort keeps canvases with equal sortingOrder in the order they were found, so their
  // overlap does not flicker between frames.
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  Rect screen{0, 0, static_cast<float>(Canvas::ScreenWidth()), static_cast<float>(Canvas::ScreenHeight())};
  for (Canvas* c : canvases) GatherNode(c->Owner(), Affine2{}, Rect{}, screen, true);
}

// Adds a node before its children, depth first, which gives the back-to-front order that drawing
// and hit testing depend on. `clip` and `blocks` are passed by value, so a change made here
// reaches this object's subtree but not its siblings.
void UiSystem::GatherNode(SceneObject& o, const Affine2& parentM, const Rect& parentRect, Rect clip, bool blocks) {
  if (!o.ActiveInHierarchy()) return;
  static const TypeInfo& rectType = TypeInfo::Of<RectTransform>();
  static const TypeInfo& graphicType = TypeInfo::Of<Graphic>();
  static const TypeInfo& maskType = TypeInfo::Of<RectMask>();
  // Type tests through the reflection chain: far cheaper than a dynamic_cast per component.
  RectTransform* rt = nullptr;
  bool hasGraphic = false, hasMask = false;
  for (const auto& c : o.Components()) {
    if (c->IsPendingDestroy()) continue;
    const TypeInfo& t = c->Type();
    // The rectangle and mask tests compare the exact type, while graphics also match through their
    // base types. The first RectTransform found is the one used.
    if (!rt && &t == &rectType) rt = static_cast<RectTransform*>(c.get());
    else if (t.IsA(graphicType)) hasGraphic = hasGraphic || (c->Enabled() && static_cast<Graphic*>(c.get())->raycastTarget);
    else if (&t == &maskType) hasMask = hasMask || c->Enabled();
  }
  // An object without a RectTransform ends the walk, so its children are not laid out, drawn or
  // hit either.
  if (!rt) return;
  bool isCanvas = rt->IsCanvas();
  Affine2 toParent;
  Rect local;
  rt->Layout(parentRect, toParent, local);
  // A canvas maps straight to the screen and ignores the parent's matrix; other nodes chain theirs
  // onto it.
  Affine2 m = isCanvas ? toParent : parentM * toParent;
  // Once a parent turns this off, no child can turn it back on.
  blocks = blocks && rt->blocksRaycasts;
  bool hittable = blocks && hasGraphic;
  // The node is stored with the clip from above it, before its own mask is applied, so a mask cuts
  // its children but not its own graphic.
  nodes.push_back(Node{&o, rt, m, local, clip, hittable});
  // A clip is a plain upright rectangle, so a rotated mask cuts by its screen bounds and not by
  // its turned outline.
  if (hasMask) clip = Intersect(clip, m.MapBounds(local));
  for (Transform* child : o.GetTransform().Children()) GatherNode(child->Owner(), m, local, clip, blocks);
}

SceneObject* UiSystem::HitTest(Vector2 p) const {
  // The test comes before the decrement, so the unsigned index handles an empty list and still
  // reaches node 0.
  for (size_t i = nodes.size(); i-- > 0;) {
    const Node& n = nodes[i];
    if (!n.hittable || !n.clip.Contains(p)) continue;
    Affine2 inv;
    // A node scaled to zero has no inverse matrix and cannot be hit.
    if (!n.toScreen.Inverse(inv)) continue;
    // The point is taken back into the node's own space, so rotated and scaled nodes are tested by
    // their true shape.
    if (n.local.Contains(inv.Apply(p))) return n.object;
  }
  return nullptr;
}

SceneObject* UiSystem::Raycast(Vector2 p) {
  // The list is rebuilt at most once per frame here, so nodes moved after that are still tested at
  // their gathered places.
  if (world && gatheredFrame != world->Time().frameCount) Gather(*world);
  return HitTest(p);
}

SceneObject* UiSystem::ObjectUnderPointer(int id) const {
  auto it = pointers.find(id);
  if (it == pointers.end() || it->second.hovered.empty()) return nullptr;
  // UpdateHover stores the hit object first and its parents after it, so the front entry is the
  // innermost one.
  return Live(it->second.hovered.front());
}

bool UiSystem::PointerOverUi(int id) const {
  if (ObjectUnderPointer(id)) return true;
  // Pointer -1 is the mouse, and the immediate-mode toolkit is asked only for that one.
  return id == -1 && immediate && immediate->WantsPointer();
}

// ---------------------------------------------------------------------------------------------
// Pointers

UiSystem::Pointer& UiSystem::PointerFor(int id) {
  // The first use of an id creates its record, with `known` telling whether it has had a position
  // yet.
  Pointer& p = pointers[id];
  p.id = id;
  return p;
}

void UiSystem::FillEvent(PointerEventData& e, const Pointer& p) const {
  e.pointerId = p.id;
  e.button = p.button;
  e.position = p.position;
  e.pressPosition = p.pressPosition;
  e.dragging = p.dragging;
  // Ids are resolved at this moment, so an object destroyed since the last event appears as null.
  e.pointerEnter = p.hovered.empty() ? nullptr : Live(p.hovered.front());
  e.pointerPress = Live(p.pressObject);
  e.pointerDrag = Live(p.dragObject);
}

void UiSystem::UpdateHover(Pointer& p, SceneObject* hit) {
  std::vector<ObjectId> chain;
  // The chain runs from the hit object up to the last parent that has a rectangle. Moving from a
  // label to a button in the same panel sends an exit to the label and an enter to the button,
  // while the panel gets neither.
  for (SceneObject* o = hit; o && RectOf(*o); o = o->Parent()) chain.push_back(o->Id());
  if (chain == p.hovered) return;
  PointerEventData e;
  FillEvent(e, p);
  std::vector<ObjectId> old = p.hovered;
  // The new chain is stored before any handler runs, so a handler that asks what is under the
  // pointer gets the new answer.
  p.hovered = chain;
  // FillEvent took this from the old chain, so it is replaced by the new hit.
  e.pointerEnter = hit;
  for (ObjectId id : old)
    if (std::find(chain.begin(), chain.end(), id) == chain.end())
      SendTo<IPointerExitHandler>(Live(id), e, [](IPointerExitHandler& h, PointerEventData& ev) { h.OnPointerExit(ev); });
  // Enters go from the outermost object inwards, the reverse of the exits above.
  for (size_t i = chain.size(); i-- > 0;)
    if (std::find(old.begin(), old.end(), chain[i]) == old.end())
      SendTo<IPointerEnterHandler>(Live(chain[i]), e, [](IPointerEnterHandler& h, PointerEventData& ev) { h.OnPointerEnter(ev); });
}

void UiSystem::PointerMove(Pointer& p, Vector2 pos) {
  // The first known position has nothing to be compared with, so its movement is zero.
  Vector2 delta = p.known ? pos - p.position : Vector2{0, 0};
  p.position = pos;
  p.known = true;
  // Hover follows the pointer whether or not it is pressed; only the drag part below needs a
  // press.
  UpdateHover(p, HitTest(pos));
  if (!p.down) return;
  SceneObject* drag = Live(p.dragObject);
  if (!drag) return;
  PointerEventData e;
  FillEvent(e, p);
  e.delta = delta;
  if (!p.dragging) {
    // The distance is measured from the press, not from the last move, so small steps add up. With
    // a threshold of 10, three moves of 4 along x start the drag on the third, with a delta of 12.
    if ((pos - p.pressPosition).Magnitude() < dragThreshold) return;
    p.dragging = true;
    e.dragging = true;
    // The whole way from the press counts as the first movement.
    e.delta = pos - p.pressPosition;
    // The begin event may go to a parent of the drag object if the object itself has no handler
    // for it.
    Bubble<IBeginDragHandler>(drag, e, [](IBeginDragHandler& h, PointerEventData& ev) { h.OnBeginDrag(ev); });
  }
  // The drag object is looked up again because the begin handler may have destroyed it.
  if (e.delta.x != 0 || e.delta.y != 0)
    SendTo<IDragHandler>(Live(p.dragObject), e, [](IDragHandler& h, PointerEventData& ev) { h.OnDrag(ev); });
}

void UiSystem::PointerDown(Pointer& p, Vector2 pos, int button) {
  if (p.down) return;  // one press per pointer at a time
  // Hover is brought to the press point first. `down` is still false here, so this move cannot
  // start a drag.
  if (!p.known || pos != p.position) PointerMove(p, pos);
  SceneObject* hit = HitTest(pos);
  // A press anywhere outside the focused field ends its edit.
  if (InputField* f = FocusedField(); f && (!hit || !hit->GetTransform().IsChildOf(f->GetTransform())))
    f->DeactivateInputField();
  p.down = true;
  p.button = button;
  p.pressPosition = pos;
  p.dragging = false;
  PointerEventData e;
  FillEvent(e, p);
  SceneObject* press = Bubble<IPointerDownHandler>(hit, e, [](IPointerDownHandler& h, PointerEventData& ev) { h.OnPointerDown(ev); });
  SceneObject* click = FindHandler<IPointerClickHandler>(hit);
  // With no press handler the click object takes this role, so it still receives the release event
  // if it handles one.
  p.pressObject = press ? press->Id() : (click ? click->Id() : ObjectId{});
  p.clickObject = click ? click->Id() : ObjectId{};
  // Press, click and drag targets are searched separately: a button inside a scrolling list can
  // take the press while the list takes the drag.
  SceneObject* drag = FindHandler<IDragHandler>(hit);
  p.dragObject = drag ? drag->Id() : ObjectId{};
}

// A cancelled press still sends the up event, and the end of a drag, but no last move, drop or
// click.
void UiSystem::PointerUp(Pointer& p, Vector2 pos, bool cancel) {
  if (!p.down) return;
  // The press is still active here, so the final stretch of a drag is delivered before it ends.
  if (!cancel && pos != p.position) PointerMove(p, pos);
  SceneObject* hit = cancel ? nullptr : HitTest(pos);
  PointerEventData e;
  FillEvent(e, p);
  // The release goes to the object that took the press, wherever the pointer is now.
  SendTo<IPointerUpHandler>(Live(p.pressObject), e, [](IPointerUpHandler& h, PointerEventData& ev) { h.OnPointerUp(ev); });
  if (p.dragging) {
    // The drop reaches the object under the pointer before the dragged object hears that the drag
    // is over.
    if (!cancel)
      Bubble<IDropHandler>(hit, e, [](IDropHandler& h, PointerEventData& ev) { h.OnDrop(ev); });
    Bubble<IEndDragHandler>(Live(p.dragObject), e, [](IEndDragHandler& h, PointerEventData& ev) { h.OnEndDrag(ev); });
  } else if (!cancel) {
    SceneObject* click = FindHandler<IPointerClickHandler>(hit);
    // A click needs press and release to lead to the same click object. Pressing a button's label
    // and releasing on its background counts; releasing on another button does not.
    if (click && click->Id() == p.clickObject) {
      e.clickCount = 1;
      SendTo<IPointerClickHandler>(click, e, [](IPointerClickHandler& h, PointerEventData& ev) { h.OnPointerClick(ev); });
    }
  }
  p.down = false;
  p.dragging = false;
  // Cleared only after the handlers ran, since the click test above still needs these ids.
  p.pressObject = p.clickObject = p.dragObject = ObjectId{};
}

void UiSystem::Scroll(Vector2 pos, Vector2 delta) {
  PointerEventData e;
  Pointer& p = PointerFor(-1);
  FillEvent(e, p);
  // The scroll position goes into the event only; the stored pointer position and hover do not
  // change.
  e.position = pos;
  e.scrollDelta = delta;
  Bubble<IScrollHandler>(HitTest(pos), e, [](IScrollHandler& h, PointerEventData& ev) { h.OnScroll(ev); });
}

void UiSystem::InjectPointer(int pointerId, int phase, Vector2 position, int button) {
  // Queued until ProcessPointers runs. Phase 0 presses, 1 moves, 2 releases and 3 cancels.
  injected.push_back(Injected{pointerId, phase, button, position, 0});
}

// Phase 4 marks a scroll in the same queue, so scrolls keep their order among the injected pointer
// events.
void UiSystem::InjectScroll(Vector2 position, float amount) { injected.push_back(Injected{-1, 4, 0, position, amount}); }

// Delivered to the focused field by the next SampleInput, which empties this queue even when no
// field has the focus.
void UiSystem::InjectEvent(const InputEvent& e) { injectedEvents.push_back(e); }

Vector2 UiSystem::DeviceToUi(Vector2 p) const {
  // Devices report window points; the interface lays out in drawable pixels (they differ on
  // high-density displays).
  if (!input || screenW <= 0 || screenH <= 0 || input->ScreenWidth() <= 0 || input->ScreenHeight() <= 0) return p;
  if (input->ScreenWidth() == screenW && input->ScreenHeight() == screenH) return p;
  // With a window of 800 by 600 and a drawable of 1600 by 1200, the point (100, 50) becomes (200,
  // 100).
  return {p.x * screenW / input->ScreenWidth(), p.y * screenH / input->ScreenHeight()};
}

void UiSystem::ProcessPointers(World& w) {
  if (input) {
    const InputState& s = input->State();
    // A locked cursor silences the mouse, its buttons and its wheel; touches and injected events
    // still go through.
    if (!input->CursorLocked()) {
      Pointer& m = PointerFor(-1);
      Vector2 pos = DeviceToUi(s.MousePosition());
      // The device mouse moves the pointer only when it moved itself (code may drive pointer -1 too).
      bool buttons = false;
      for (int b = 0; b < InputState::kMouseButtons; ++b) buttons = buttons || s.MouseButtonDown(b) || s.MouseButtonUp(b);
      if (!deviceMouseKnown || pos != deviceMouse || buttons) {
        deviceMouseKnown = true;
        deviceMouse = pos;
        if (!m.known || pos != m.position) PointerMove(m, pos);
      }
      for (int b = 0; b < InputState::kMouseButtons; ++b) {
        // Down comes before up, so a button pressed and released within one frame still makes a
        // full click.
        if (s.MouseButtonDown(b)) PointerDown(m, pos, b);
        // Only the button that began the press may end it. A second button pressed meanwhile is
        // refused by PointerDown, and its release does not match here.
        if (s.MouseButtonUp(b) && m.button == b) PointerUp(m, pos, false);
      }
      if (s.Scroll().x != 0 || s.Scroll().y != 0) Scroll(pos, s.Scroll());
    }
    for (const Touch& t : s.Touches()) {
      Pointer& p = PointerFor(t.fingerId);
      Vector2 pos = DeviceToUi(t.position);
      switch (t.phase) {
        case TouchPhase::Began: PointerDown(p, pos, 0); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
          if (!p.known || pos != p.position) PointerMove(p, pos);
          break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
          PointerUp(p, pos, t.phase == TouchPhase::Canceled);
          // The finger is gone, so everything it hovered gets its exit. The record is erased last
          // because `p` refers to it, and the same finger id later starts afresh.
          UpdateHover(p, nullptr);
          pointers.erase(t.fingerId);
          break;
      }
    }
  }
  std::vector<Injected> batch;
  // The queue is swapped out first, so events injected by handlers wait for the next frame instead
  // of extending this loop.
  batch.swap(injected);
  for (const Injected& in : batch) {
    if (in.phase == 4) {
      Scroll(in.position, {0, in.scroll});
      continue;
    }
    Pointer& p = PointerFor(in.pointerId);
    switch (in.phase) {
      case 0: PointerDown(p, in.position, in.button); break;
      case 1: PointerMove(p, in.position); break;
      case 2:
      case 3:
        PointerUp(p, in.position, in.phase == 3);
        // The mouse has no such departure: pointer -1 keeps its record and its hover after a
        // release.
        if (in.pointerId >= 0) {  // a finger leaves the screen
          UpdateHover(p, nullptr);
          pointers.erase(in.pointerId);
        }
        break;
      default: break;
    }
  }
}

// Returns an empty string on success and a message otherwise; answers go into `out`. The keys are
// tested in order, so a command holding both "click" and "under" only clicks.
std::string UiSystem::ApplyCommand(const nlohmann::json& c, nlohmann::json& out) {
  if (!c.is_object()) return "ui command must be an object";
  if (!world) return "the interface has not run a frame yet";
  if (c.contains("click")) {
    if (!c["click"].is_string()) return "\"click\" must be an object path (\"/Canvas/Button\")";
    int button = 0;
    if (c.contains("button")) {
      if (!c["button"].is_number_integer() || c["button"].get<int>() < 0 || c["button"].get<int>() > 2)
        return "\"button\" must be 0, 1 or 2";
      button = c["button"].get<int>();
    }
    const std::string path = c["click"].get<std::string>();
    SceneObject* o = world->FindByPath(path);
    if (!o) return "no object at \"" + path + "\"";
    RectTransform* rt = RectOf(*o);
    if (!rt || !rt->FindCanvas()) return "\"" + path + "\" is not an interface node";
    if (!o->ActiveInHierarchy()) return "\"" + path + "\" is not active";
    // The click aims at the middle of the node's screen bounds and goes through normal hit
    // testing, so a node lying on top receives it instead.
    Vector2 at = rt->ScreenBounds().Center();
    // The press and release arrive at the next frame, like a real click.
    InjectPointer(-1, 0, at, button);
    InjectPointer(-1, 2, at, button);
    out["at"] = {at.x, at.y};
    // Reports what is at that point now, so the caller can see whether the named object is
    // covered.
    SceneObject* hit = Raycast(at);
    out["hit"] = hit ? nlohmann::json(hit->Path()) : nlohmann::json(nullptr);
    return {};
  }
  if (c.contains("under")) {
    const auto& p = c["under"];
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
      return "\"under\" must be [x, y] in pixels (y up)";
    SceneObject* hit = Raycast({p[0].get<float>(), p[1].get<float>()});
    out["path"] = hit ? nlohmann::json(hit->Path()) : nlohmann::json(nullptr);
    return {};
  }
  if (c.contains("focused")) {
    InputField* f = FocusedField();
    out["field"] = f ? nlohmann::json(f->Owner().Path()) : nlohmann::json(nullptr);
    return {};
  }
  return "ui command needs one of \"click\", \"under\", \"focused\"";
}

// ---------------------------------------------------------------------------------------------
// Keyboard

InputField* UiSystem::FocusedField() const {
  auto* c = dynamic_cast<InputField*>(ResolveObject(focusedField));
  // A field that was destroyed, disabled or deactivated counts as not focused, although its id may
  // still be stored.
  return c && c->IsActiveAndEnabled() ? c : nullptr;
}

void UiSystem::SetFocusedField(InputField* field) {
  InputField* old = FocusedField();
  // The new id is stored before the old field is deactivated, so a ClearFocusedField call for the
  // old field cannot wipe the new focus.
  focusedField = field ? field->Id() : ObjectId{};
  if (old && old != field) old->DeactivateInputField();
}

void UiSystem::ClearFocusedField(InputField* field) {
  // Only the field that holds the focus may clear it; a late call from another field does nothing.
  if (field && focusedField == field->Id()) focusedField = ObjectId{};
}

bool UiSystem::KeyboardCaptured() const { return FocusedField() != nullptr || (immediate && immediate->WantsKeyboard()); }

// ---------------------------------------------------------------------------------------------
// Frame

void UiSystem::UpdateTints(World& w) {
  static const TypeInfo& selectableType = TypeInfo::Of<Selectable>();
  for (Component* c : w.FindAllOfType(selectableType)) {
    auto* s = static_cast<Selectable*>(c);
    // A selectable may have no target graphic, and it is then left alone.
    if (Graphic* g = s->TargetGraphic()) g->stateTint = s->StateColor();
  }
}

void UiSystem::SampleInput(World& w) {
  Attach(w);
  if (render) {
    // With a renderer the size is refreshed each frame; without one, the input system's size is
    // taken only while none is known.
    SetScreenSize(Screen::Width(), Screen::Height());
    lastDrawCalls = render->LastFrameStats().drawCalls;
  }
  else if (input && screenW == 0) SetScreenSize(input->ScreenWidth(), input->ScreenHeight());
  fonts->Rebuild();
  // HitTest does not refresh the list itself, so it has to be current before any pointer event is
  // handled.
  Gather(w);
  ProcessPointers(w);
  // The key-repeat clock runs on unscaled time, and one long stall adds at most a second to it.
  keyClock += std::clamp(w.Time().unscaledDeltaTime, 0.0f, 1.0f);
  if (InputField* f = FocusedField()) {
    bool shift = input && (input->GetKey(KeyCode::LeftShift) || input->GetKey(KeyCode::RightShift));
    bool ctrl = input && (input->GetKey(KeyCode::LeftControl) || input->GetKey(KeyCode::RightControl));
    std::vector<InputEvent> keys;
    if (input) keys = input->FrameEvents();
    // Injected events come after the device's own events of this frame.
    keys.insert(keys.end(), injectedEvents.begin(), injectedEvents.end());
    auto repeats = [](KeyCode k) {
      return k == KeyCode::Backspace || k == KeyCode::Delete || k == KeyCode::LeftArrow || k == KeyCode::RightArrow;
    };
    for (const InputEvent& e : keys) {
      // An event may end the edit or move the focus; the remaining ones are then dropped, not
      // typed into another field.
      if (FocusedField() != f) break;
      f->HandleEvent(e, shift, ctrl);
      if (e.type == InputEvent::Type::KeyDown && repeats(e.key)) {
        repeatKey = e.key;
        // Each new press restarts the delay, and the most recently pressed repeating key takes
        // over.
        repeatAt = keyClock + kRepeatDelay;
      }
    }
    // The frame in which the key goes down is left out, because its press was already handled
    // above.
    if (repeatKey != KeyCode::None && input && input->GetKey(repeatKey) && !input->GetKeyDown(repeatKey)) {
      InputEvent again;
      again.type = InputEvent::Type::KeyDown;
      again.key = repeatKey;
      for (int n = 0; keyClock >= repeatAt && n < 8 && FocusedField() == f; ++n) {  // at most a few per frame
        f->HandleEvent(again, shift, ctrl);
        // Moves on by one interval for each repeat sent, so repeats cut off by the limit of 8 are
        // made up in later frames.
        repeatAt += kRepeatInterval;
      }
    } else if (repeatKey != KeyCode::None && !(input && input->GetKey(repeatKey))) {
      // Also reached after an injected key press, since the device key is not held; injected keys
      // therefore do not repeat.
      repeatKey = KeyCode::None;
    }
  } else {
    // Without a field the repeat ends, so a key still held does not carry on in the next focused
    // field.
    repeatKey = KeyCode::None;
  }
  injectedEvents.clear();
  UpdateTextInput();
  if (input && input->GetKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + 2)) && !KeyboardCaptured()) overlay.Toggle();
  overlay.AddFrameTime(w.Time().unscaledDeltaTime);
  // Runs after the pointer events, so presses and hovers of this frame already show in the
  // colours.
  UpdateTints(w);
}

void UiSystem::UpdateTextInput() {
  // Typed text only flows (and a phone shows its keyboard) while a field has the keyboard.
  if (!input || !input->Sdl() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  int want = KeyboardCaptured() ? 1 : 0;
  // SDL is told only when the state changes, not each frame.
  if (want == textInputState) return;
  textInputState = want;
  if (want) SDL_StartTextInput();
  else SDL_StopTextInput();
}

// Opens the immediate-mode frame, so its controls can be issued from here until BuildUi or
// EndFrame closes it. Leftover geometry from the frame before is thrown away first.
void UiSystem::Render(World& w) {
  Attach(w);
  undrawnGui.Clear();
  int width = screenW > 0 ? screenW : Canvas::ScreenWidth(), height = screenH > 0 ? screenH : Canvas::ScreenHeight();
  // Converting (1, 1) gives the scale from window points to drawable pixels, such as (2, 2) on a
  // double-density display.
  Vector2 unit = DeviceToUi({1, 1});
  Immediate().BeginFrame(width, height, w.Time().unscaledDeltaTime, input ? &input->State() : nullptr,
                         input ? &input->FrameEvents() : nullptr, unit);
}

void UiSystem::DrawCanvases(UiPainter& painter) {
  InputField* focused = FocusedField();
  Text* caretText = focused ? focused->textComponent.Get() : nullptr;
  float time = world ? static_cast<float>(world->Time().realtimeSinceStartup) : 0;
  // Tells whether this method has a clip of its own pushed; there is at most one at a time.
  bool clipped = false;
  Rect full{0, 0, static_cast<float>(painter.Width()), static_cast<float>(painter.Height())};
  UiDrawContext ctx;
  ctx.painter = &painter;
  ctx.fonts = fonts;
  ctx.time = time;
  if (render && world) ctx.findTexture = [this](const std::string& name) { return render->FindTexture(*world, name); };
  for (const Node& n : nodes) {
    if (!(n.clip == painter.CurrentClip())) {
      // The old clip must go first: PushClip intersects with the current one, so neighbouring
      // masks would otherwise cut each other.
      if (clipped) painter.PopClip();
      clipped = !(n.clip == full);
      if (clipped) painter.PushClip(n.clip);
    }
    ctx.toScreen = n.toScreen;
    ctx.rect = n.local;
    // The root of the area scale gives one figure for uneven scaling: 2 by 8 has a determinant of
    // 16 and gives 4. The absolute value covers mirrored nodes.
    ctx.pixelsPerUnit = std::sqrt(std::fabs(n.toScreen.Determinant()));
    static const TypeInfo& graphicType = TypeInfo::Of<Graphic>();
    for (const auto& c : n.object->Components()) {
      if (!c->Enabled() || c->IsPendingDestroy() || !c->Type().IsA(graphicType)) continue;
      auto* g = static_cast<Graphic*>(c.get());
      g->Populate(ctx);
      // Drawn straight after the label, so the caret and the see-through selection lie over its
      // text.
      if (g == caretText) {
        // Caret (and selection) of the focused field, measured on what its label shows.
        auto chars = Utf8Characters(focused->DisplayText());
        // Lays out the characters before the index plus a "|" and reads where that last glyph
        // starts. This gives a position for index 0 too and counts trailing spaces. Indices count
        // characters, not bytes.
        auto xAt = [&](int index) {
          std::string prefix;
          for (int i = 0; i < index && i < static_cast<int>(chars.size()); ++i) prefix += chars[static_cast<size_t>(i)];
          TextLayoutSettings st;
          st.size = caretText->fontSize;
          st.unitsToPixels = ctx.pixelsPerUnit;
          st.wrap = false;
          TextLayoutResult l = LayoutText(*fonts, ParseRichText(prefix + "|", Color::White(), false), st);
          return l.glyphs.empty() ? 0.0f : l.glyphs.back().x;
        };
        TextLayoutResult full = caretText->Layout(*fonts, n.local.width, ctx.pixelsPerUnit);
        std::vector<float> offsets;
        float top = 0;
        caretText->AlignLines(full, n.local, offsets, top);
        // The caret and selection are placed on the first line, whose left edge is the first
        // offset.
        float left = offsets.empty() ? n.local.x : offsets[0];
        float lineH = caretText->fontSize * caretText->lineSpacing;
        // The selection may have been made backwards, so its ends are put in order first.
        int a = std::min(focused->SelectionAnchor(), focused->CaretPosition());
        int b = std::max(focused->SelectionAnchor(), focused->CaretPosition());
        auto quad = [&](float x0, float x1, Color col) {
          const Vector2 p[4] = {n.toScreen.Apply({x0, top - lineH}), n.toScreen.Apply({x1, top - lineH}),
                                n.toScreen.Apply({x1, top}), n.toScreen.Apply({x0, top})};
          painter.SolidQuad(p, col);
        };
        if (a != b) quad(left + xAt(a), left + xAt(b), Color{0.3f, 0.55f, 1, 0.45f});
        // A blink lasts 1.06 seconds with the caret visible for the first half: at time 2.3 the
        // remainder is 0.18 and it shows, at 2.0 it is 0.94 and it does not.
        if (std::fmod(time, 1.06f) < 0.53f) {
          float x = left + xAt(focused->CaretPosition());
          // The caret is one unit wide, or 1.5 pixels if that is more: at 0.5 pixels per unit it
          // becomes 3 units wide.
          quad(x, x + std::max(1.0f, 1.0f / ctx.pixelsPerUnit * 1.5f), caretText->color);
        }
      }
    }
  }
  // Leaves the painter with the clip it had, so whatever is drawn next is not cut by the last
  // mask.
  if (clipped) painter.PopClip();
}

void UiSystem::DrawTouchControls(UiPainter& painter, World& w) {
  if (!showTouchControls) return;
  float W = static_cast<float>(painter.Width()), H = static_cast<float>(painter.Height());
  float shorter = std::min(W, H);
  for (OnScreenControl* c : w.FindAll<OnScreenControl>()) {
    if (!c->Enabled()) continue;
    // Control rectangles are fractions of the screen, with z and w as width and height: {0.1, 0.1,
    // 0.2, 0.3} on 1000 by 500 gives x 100, y 50, width 200 and height 150.
    Rect r{c->rect.x * W, c->rect.y * H, c->rect.z * W, c->rect.w * H};
    if (auto* stick = dynamic_cast<OnScreenStick*>(c)) {
      // Measured against the shorter side, so the stick has the same size in portrait and
      // landscape.
      float radius = stick->radius * shorter;
      // While held, the stick is drawn around its Origin; when free, it rests in the middle of its
      // area.
      Vector2 centre = stick->HasFinger() ? stick->Origin() : r.Center();
      Vector2 knob = centre + stick->Value() * radius;
      painter.FillCircle(centre, radius, Color{1, 1, 1, 0.12f});
      painter.Ring(centre, radius, 2 * screenScale, Color{1, 1, 1, 0.5f});
      painter.FillCircle(knob, radius * 0.42f, Color{1, 1, 1, stick->HasFinger() ? 0.8f : 0.55f});
    } else if (dynamic_cast<OnScreenTouchPad*>(c)) {
      painter.Outline(r, 1 * screenScale, Color{1, 1, 1, c->HasFinger() ? 0.25f : 0.08f});
    } else if (auto* button = dynamic_cast<OnScreenButton*>(c)) {
      // Half the smaller side, so the circle fits inside the control's rectangle.
      float radius = std::min(r.width, r.height) * 0.5f;
      painter.FillCircle(r.Center(), radius, Color{1, 1, 1, button->Pressed() ? 0.55f : 0.25f});
      painter.Ring(r.Center(), radius, 2 * screenScale, Color{1, 1, 1, 0.7f});
      CenteredLabel(painter, *fonts, button->button, r.Center(), std::max(10.0f, radius * 0.45f), Color{1, 1, 1, 0.95f});
    }
  }
}

void UiSystem::DrawLoadingBar(UiPainter& painter, World& w) {
  if (!showLoadingBar) return;
  for (const auto& op : w.PendingSceneLoads()) {
    // Finished loads are passed over, and the loop stops after drawing the first unfinished one,
    // so there is a single bar.
    if (!op || op->IsDone()) continue;
    float W = static_cast<float>(painter.Width()), H = static_cast<float>(painter.Height());
    // On a screen 1000 wide the bar is 400 wide and starts at x 300; narrow screens get at least
    // 120 pixels.
    float barW = std::max(120.0f, W * 0.4f), barH = 8 * screenScale;
    Rect bar{(W - barW) * 0.5f, H * 0.1f, barW, barH};
    float progress = std::clamp(op->Progress(), 0.0f, 1.0f);
    // The dark backing reaches 2 pixels past the bar on each side and stays visible where the bar
    // is not yet filled.
    painter.FillRect(Rect{bar.x - 2, bar.y - 2, bar.width + 4, bar.height + 4}, Color{0, 0, 0, 0.6f});
    painter.FillRect(Rect{bar.x, bar.y, bar.width * progress, bar.height}, Color{0.95f, 0.76f, 0.1f, 1});
    CenteredLabel(painter, *fonts, fmt::format("Loading {} {:.0f}%", op->SceneName(), progress * 100.0f),
                  {W * 0.5f, bar.yMax() + 14 * screenScale}, 14 * screenScale, Color::White());
    break;
  }
}

// Draws the canvases alone, without touch controls, immediate-mode output, loading bar or
// statistics.
void UiSystem::BuildCanvases(UiDrawList& out, int width, int height) {
  SetScreenSize(width, height);
  if (world) Gather(*world);
  UiPainter painter(out, width, height, fonts);
  DrawCanvases(painter);
}

void UiSystem::BuildUi(UiDrawList& out, int width, int height) {
  if (!world) return;
  if (render && render->Backend().IsNull()) {
    // Headless: nothing will show the geometry, so none is made (layout and events still run).
    if (immediate && immediate->InFrame()) immediate->EndFrame(undrawnGui);
    return;
  }
  SetScreenSize(width, height);
  // Gathered again, so changes made to nodes since SampleInput appear in this frame's drawing.
  Gather(*world);
  UiPainter painter(out, width, height, fonts);
  // Later calls cover earlier ones, so the order from here down is the stacking order, with the
  // statistics overlay on top.
  DrawCanvases(painter);
  DrawTouchControls(painter, *world);
  // An open frame is closed here and drawn at once; otherwise EndFrame has already put any output
  // into undrawnGui.
  if (immediate && immediate->InFrame()) {
    UiDrawList gui;
    immediate->EndFrame(gui);
    painter.AppendRaw(gui);
  } else {
    painter.AppendRaw(undrawnGui);
  }
  DrawLoadingBar(painter, *world);
  overlay.Draw(painter, *fonts, screenScale);
}

}  // namespace vk
