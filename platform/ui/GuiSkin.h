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
  static void Reflect(TypeBuilder<GuiStyle>& t) {
    t.Field("fontSize", &GuiStyle::fontSize)
        .Field("textColor", &GuiStyle::textColor)
        .Field("alignment", &GuiStyle::alignment)
        .Field("richText", &GuiStyle::richText);
  }
};

struct GuiSkin {
  VK_RECORD(GuiSkin)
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
