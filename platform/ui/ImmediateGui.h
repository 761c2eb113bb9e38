#pragma once
// The Dear ImGui context behind the Gui calls: feeds it the frame's input, opens one transparent
// full-screen window for the frame's calls, keeps the calls of each depth in their own draw channel
// and hands the finished geometry back as a UiDrawList.
#include <map>
#include <string>
#include <vector>

#include "platform/render/UiDrawData.h"
#include "platform/ui/Gui.h"

struct ImGuiContext;

namespace vk {

class FontLibrary;
class InputState;
struct InputEvent;

class ImmediateGui {
 public:
  explicit ImmediateGui(FontLibrary& fonts);
  ~ImmediateGui();
  ImmediateGui(const ImmediateGui&) = delete;
  ImmediateGui& operator=(const ImmediateGui&) = delete;

  // Starts the frame's calls (Gui:: functions work until EndFrame). `input` may be null (headless).
  // `deviceScale` maps device points onto the frame's pixels (high-density displays).
  void BeginFrame(int width, int height, float dt, const InputState* input, const std::vector<InputEvent>* events,
                  Vector2 deviceScale = {1, 1});
  // Finishes the frame; appends its geometry (top-left pixel space) to `out`.
  void EndFrame(UiDrawList& out);
  bool InFrame() const { return inFrame; }
  // The keyboard belongs to a focused text field.
  bool WantsKeyboard() const;
  // The pointer is over one of the frame's controls.
  bool WantsPointer() const;

  // The instance the Gui functions talk to (null outside a frame).
  static ImmediateGui* Current() { return current; }

  // ---- state of the Gui calls ----
  struct State {
    Color tint = Color::White();
    int depth = 0;
    const GuiSkin* skin = nullptr;
    std::vector<Rect> groups;  // absolute rectangles of open groups
    std::string nextName;
    std::string focusRequest;
    std::string focused;
    std::string focusedCandidate;
    std::vector<GuiEvent> events;
    int counter = 0;
    int width = 0, height = 0;
  };
  State& GetState() { return state; }
  FontLibrary& Fonts() { return fonts; }
  // Draw channel for the current depth (selected on the window's draw list).
  void SelectDepth();

 private:
  FontLibrary& fonts;
  ImGuiContext* context = nullptr;
  State state;
  std::map<int, int> depthChannels;
  bool inFrame = false;
  static inline ImmediateGui* current = nullptr;
};

}  // namespace vk
