#pragma once
// The immediate-mode interface, called from components' DrawGui (after rendering, every frame).
// Rectangles are screen pixels with the origin at the top left (y down). Built on Dear ImGui: its
// widgets keep the state of buttons and text fields between frames; our skin supplies the look.
//
//   void ChatBox::DrawGui() {
//     Gui::SetSkin(skin);
//     Gui::SetNextControlName("Chattext");
//     text = Gui::TextField({10, Gui::ScreenHeight() - 40.f, 300, 30}, text);
//     if (Gui::CurrentEvent().type == GuiEventType::KeyDown && Gui::CurrentEvent().keyCode == KeyCode::Return) Send();
//   }
//
// Depth: calls made while the depth is lower are drawn on top (a fader at depth -10 covers the rest).
// The global colour tints everything drawn after it is set (alpha fades). Both reset every frame, as
// does the group offset stack.
#include <string>
#include <vector>

#include "platform/input/KeyCode.h"
#include "platform/math/Color.h"
#include "platform/render/Texture.h"
#include "platform/ui/GuiSkin.h"
#include "platform/ui/Rect.h"

namespace vk {

enum class GuiEventType : int { None = 0, KeyDown = 1, KeyUp = 2, MouseDown = 3, MouseUp = 4 };

struct GuiEvent {
  GuiEventType type = GuiEventType::None;
  KeyCode keyCode = KeyCode::None;
};

enum class ScaleMode : int { StretchToFill = 0, ScaleToFit = 1, ScaleAndCrop = 2 };

class Gui {
 public:
  static void Label(const Rect& r, const std::string& text);
  static void Label(const Rect& r, const std::string& text, const GuiStyle& style);
  static void Box(const Rect& r, const std::string& text);
  static bool Button(const Rect& r, const std::string& text);
  static bool Button(const Rect& r, const std::string& text, const GuiStyle& style);
  static bool Button(const Rect& r, const Texture* image);
  static void DrawTexture(const Rect& r, const Texture* texture, ScaleMode mode = ScaleMode::StretchToFill);
  // Returns the edited text. A field named by SetNextControlName can take the keyboard focus.
  static std::string TextField(const Rect& r, const std::string& text, int maxLength = 0);
  static std::string TextField(const Rect& r, const std::string& text, const GuiStyle& style, int maxLength = 0);

  static void SetNextControlName(const std::string& name);
  static void FocusControl(const std::string& name);
  static std::string GetNameOfFocusedControl();

  // Groups offset everything inside by their rectangle's corner and clip to it.
  static void BeginGroup(const Rect& r);
  static void EndGroup();

  static void SetColor(const Color& c);
  static Color GetColor();
  static void SetDepth(int depth);
  static int GetDepth();
  static void SetSkin(const GuiSkin* skin);  // null = the built-in skin
  static const GuiSkin& Skin();

  // The first keyboard event of this frame (None when there was none), and all of them in order.
  static GuiEvent CurrentEvent();
  static const std::vector<GuiEvent>& FrameEvents();

  static int ScreenWidth();
  static int ScreenHeight();
};

}  // namespace vk
