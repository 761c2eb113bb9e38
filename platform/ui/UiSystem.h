#pragma once
// The interface system: lays out and draws every canvas, turns the mouse and touches into pointer
// events on the nodes, feeds the keyboard to the focused text field, runs the immediate-mode frame
// around the components' DrawGui, and draws the on-screen touch controls, the loading bar and the
// performance overlay.
//
// Add it after the input and render systems (it reads input they sampled and draws into their
// frame); it also works with neither (headless tests): events then come from InjectPointer and
// drawing from BuildUi.
//
// Frame: SampleInput (after the input system) - pointer events, keyboard, selectable tints;
// Render - the immediate-mode frame opens (DrawGui calls follow); AfterGui (the render system's
// overlay call) - canvases, immediate-mode geometry, touch controls, loading bar, overlay.
#include <map>

#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"
#include "platform/input/InputEvent.h"
#include "platform/math/Vector2.h"
#include "platform/render/UiDrawData.h"
#include "platform/ui/PerformanceOverlay.h"
#include "platform/ui/Rect.h"

namespace vk {

class World;
class SceneObject;
class Canvas;
class RectTransform;
class Graphic;
class InputField;
class InputSystem;
class RenderSystem;
class FontLibrary;
class ImmediateGui;
class UiPainter;
struct InputEvent;
struct PointerEventData;

class UiSystem final : public WorldSystem, public UiOverlay {
 public:
  // Fonts: null = the process-wide library.
  explicit UiSystem(FontLibrary* fonts = nullptr);
  ~UiSystem() override;

  void SampleInput(World& world) override;
  void Render(World& world) override;
  void Shutdown(World& world) override;
  // Closes an immediate-mode frame no renderer drew (headless), keeping its geometry for BuildUi.
  void EndFrame(World& world) override;
  void BuildUi(UiDrawList& out, int width, int height) override;

  // ---- pointer queries ----
  // The interface node that takes input under the pointer (-1 = mouse, else a finger id); null when
  // the pointer is over the game. Game controls ask it so a press on a button never fires a weapon.
  SceneObject* ObjectUnderPointer(int pointerId = -1) const;
  bool PointerOverUi(int pointerId = -1) const;
  // Hit test at a screen point (pixels, y up) on the current layout.
  SceneObject* Raycast(Vector2 screenPoint);
  bool IsOverUi(Vector2 screenPoint) { return Raycast(screenPoint) != nullptr; }

  // ---- pointers driven by code (tests, automation), in addition to the devices ----
  // phase: 0 down, 1 move, 2 up, 3 cancel. Processed at the next SampleInput, in order.
  void InjectPointer(int pointerId, int phase, Vector2 position, int button = 0);
  void InjectScroll(Vector2 position, float amount);
  void InjectEvent(const InputEvent& e);
  // Pixels a press must move before it becomes a drag.
  float dragThreshold = 10;

  // One automation-console "ui" command (see docs/ui.md): "click" a node by path, ask what is
  // "under" a point, or which field is "focused". Returns "" or what was wrong; answers go in `out`.
  std::string ApplyCommand(const nlohmann::json& command, nlohmann::json& out);

  // ---- keyboard ----
  InputField* FocusedField() const;
  void SetFocusedField(InputField* field);
  void ClearFocusedField(InputField* field);
  // A text field (retained or immediate) has the keyboard: game keys should not act.
  bool KeyboardCaptured() const;

  // ---- extras ----
  // On-screen touch controls are drawn only when shown (on a phone, or with --touch).
  void SetShowTouchControls(bool show) { showTouchControls = show; }
  bool ShowTouchControls() const { return showTouchControls; }
  PerformanceOverlay& Overlay() { return overlay; }
  bool ShowLoadingBar() const { return showLoadingBar; }
  void SetShowLoadingBar(bool show) { showLoadingBar = show; }
  // Screen-density multiplier for the built-in drawings (touch controls, overlay): 1, 2 or 3.
  void SetScreenScale(float s) { screenScale = s > 0 ? s : 1; }

  FontLibrary& Fonts() { return *fonts; }
  ImmediateGui& Immediate();
  // Builds only the retained canvases (benchmarks, tests).
  void BuildCanvases(UiDrawList& out, int width, int height);
  // Screen size the interface lays out for (follows the renderer; tests may set it).
  void SetScreenSize(int width, int height);
  World* GetWorldPtr() const { return world; }

 private:
  struct Node {
    SceneObject* object;
    RectTransform* rect;
    Affine2 toScreen;
    Rect local;
    Rect clip;  // screen pixels, y up
    bool hittable;
  };
  struct Pointer {
    int id = -1;
    Vector2 position;
    bool known = false;
    std::vector<ObjectId> hovered;  // chain from the node under the pointer up to its canvas
    bool down = false;
    int button = 0;
    Vector2 pressPosition;
    ObjectId pressObject, clickObject, dragObject;
    bool dragging = false;
  };
  struct Injected {
    int pointerId, phase, button;
    Vector2 position;
    float scroll = 0;
  };

  void Attach(World& w);
  void Gather(World& w);
  void GatherNode(SceneObject& o, const Affine2& parentM, const Rect& parentRect, Rect clip, bool blocks);
  SceneObject* HitTest(Vector2 p) const;
  void ProcessPointers(World& w);
  void PointerMove(Pointer& p, Vector2 pos);
  void PointerDown(Pointer& p, Vector2 pos, int button);
  void PointerUp(Pointer& p, Vector2 pos, bool cancel);
  void Scroll(Vector2 pos, Vector2 delta);
  void UpdateHover(Pointer& p, SceneObject* hit);
  void FillEvent(PointerEventData& e, const Pointer& p) const;
  Pointer& PointerFor(int id);
  void DrawCanvases(UiPainter& painter);
  void DrawTouchControls(UiPainter& painter, World& w);
  void DrawLoadingBar(UiPainter& painter, World& w);
  void UpdateTints(World& w);

  World* world = nullptr;
  InputSystem* input = nullptr;
  RenderSystem* render = nullptr;
  FontLibrary* fonts;
  std::unique_ptr<ImmediateGui> immediate;
  std::vector<Node> nodes;
  UiDrawList undrawnGui;
  uint64_t gatheredFrame = UINT64_MAX;
  std::map<int, Pointer> pointers;
  std::vector<Injected> injected;
  std::vector<InputEvent> injectedEvents;
  ObjectId focusedField;
  PerformanceOverlay overlay;
  bool showTouchControls = false;
  bool showLoadingBar = true;
  bool fontTried = false;
  float screenScale = 1;
  int screenW = 0, screenH = 0;
  int lastDrawCalls = 0;
  // Held editing keys repeat in the focused field after kRepeatDelay, every kRepeatInterval.
  static constexpr float kRepeatDelay = 0.45f;
  static constexpr float kRepeatInterval = 0.05f;
  KeyCode repeatKey = KeyCode::None;
  double keyClock = 0, repeatAt = 0;
  int textInputState = -1;  // SDL text input: -1 unknown, 0 off, 1 on
  void UpdateTextInput();
  Vector2 DeviceToUi(Vector2 devicePoint) const;
  Vector2 deviceMouse;
  bool deviceMouseKnown = false;
};

}  // namespace vk
