#pragma once
// A skin of the immediate-mode interface: the styles that labels, buttons and fields are drawn with.
#include <string>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Color.h"

namespace vk {

enum class TextAnchor : int { UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                              LowerLeft, LowerCenter, LowerRight };

struct GuiStyle {
  VK_RECORD(GuiStyle)
  int fontSize = 13;
  Color textColor = Color{1, 1, 1, 1};
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  bool wordWrap = false;
  // Panel behind the control in its normal, hovered and pressed states (clear = none).
  Color background = Color{0, 0, 0, 0};
  Color hoverBackground = Color{0, 0, 0, 0};
  Color activeBackground = Color{0, 0, 0, 0};
  static void Reflect(TypeBuilder<GuiStyle>& t) {
    t.Field("fontSize", &GuiStyle::fontSize)
        .Field("wordWrap", &GuiStyle::wordWrap)
        .Field("background", &GuiStyle::background)
        .Field("hoverBackground", &GuiStyle::hoverBackground)
        .Field("activeBackground", &GuiStyle::activeBackground)
        .Field("textColor", &GuiStyle::textColor)
        .Field("alignment", &GuiStyle::alignment)
        .Field("richText", &GuiStyle::richText);
  }
};

struct GuiSkin {
  VK_RECORD(GuiSkin)
  // The look used when no skin is set: white labels, dark translucent buttons and fields.
  static const GuiSkin& BuiltIn();
  std::string name;
  GuiStyle label;
  GuiStyle button;
  GuiStyle textField;
  GuiStyle box;
  static void Reflect(TypeBuilder<GuiSkin>& t) {
    t.Field("name", &GuiSkin::name)
        .Field("label", &GuiSkin::label)
        .Field("button", &GuiSkin::button)
        .Field("textField", &GuiSkin::textField)
        .Field("box", &GuiSkin::box);
  }
};

}  // namespace vk
