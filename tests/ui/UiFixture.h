#pragma once
// A world with the input and interface systems (no renderer) on an 800 x 600 screen, and a canvas
// whose units are pixels, so node rectangles in tests read as screen coordinates (y up).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RegisterUiTypes.h"
#include "platform/ui/UiSystem.h"

namespace vk::test {

inline std::vector<std::string>& EventLog() {
  static std::vector<std::string> log;
  return log;
}

// Logs every pointer event it receives as "<Event>:<object name>".
class PointerRecorder : public Component,
                        public IPointerEnterHandler,
                        public IPointerExitHandler,
                        public IPointerDownHandler,
                        public IPointerUpHandler,
                        public IPointerClickHandler,
                        public IBeginDragHandler,
                        public IDragHandler,
                        public IEndDragHandler,
                        public IDropHandler {
  VK_COMPONENT(PointerRecorder, Component)
 public:
  bool enter = true, down = true, click = true, drag = true, drop = true;
  void Log(const char* what, PointerEventData& e) {
    std::string s = std::string(what) + ":" + Owner().Name();
    if (std::string(what) == "Drop" && e.pointerDrag) s += "<" + e.pointerDrag->Name();
    if (std::string(what) == "Click") s += "#" + std::to_string(e.button);
    EventLog().push_back(s);
  }
  void OnPointerEnter(PointerEventData& e) override { if (enter) Log("Enter", e); }
  void OnPointerExit(PointerEventData& e) override { if (enter) Log("Exit", e); }
  void OnPointerDown(PointerEventData& e) override { if (down) Log("Down", e); }
  void OnPointerUp(PointerEventData& e) override { if (down) Log("Up", e); }
  void OnPointerClick(PointerEventData& e) override { if (click) Log("Click", e); }
  void OnBeginDrag(PointerEventData& e) override { if (drag) Log("BeginDrag", e); }
  void OnDrag(PointerEventData& e) override { if (drag) Log("Drag", e); }
  void OnEndDrag(PointerEventData& e) override { if (drag) Log("EndDrag", e); }
  void OnDrop(PointerEventData& e) override { if (drop) Log("Drop", e); }
};

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiTypes();
    EventLog().clear();
    world.SetFixedFrameTime(1.0f / 60);
    input = &world.AddSystem<InputSystem>();
    input->SetScreenSize(800, 600);
    ui = &world.AddSystem<UiSystem>();
    ui->SetScreenSize(800, 600);
    SceneObject& c = world.CreateObject("Canvas");
    canvas = &c.AddComponent<Canvas>();
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas->scaleFactor = 1;
  }

  // A node with its lower-left corner at (x, y) of its parent, w x h units, with an image (hit target).
  SceneObject& Node(const std::string& name, SceneObject* parent, float x, float y, float w, float h, bool image = true) {
    SceneObject& o = world.CreateObject(name, parent ? parent : &canvas->Owner());
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = Vector2{0, 0};
    rt.anchoredPosition = {x, y};
    rt.sizeDelta = {w, h};
    if (image) o.AddComponent<Image>();
    return o;
  }

  // phase: 0 down, 1 move, 2 up, 3 cancel; one frame per step.
  void Step(int pointer, int phase, float x, float y, int button = 0) {
    ui->InjectPointer(pointer, phase, {x, y}, button);
    world.Frame();
  }

  World world;
  InputSystem* input = nullptr;
  UiSystem* ui = nullptr;
  Canvas* canvas = nullptr;
};

}  // namespace vk::test
