/*
 * Adds the interface component types, from RectTransform to InputField, to the TypeRegistry in one
 * call. The function keeps no state and returns nothing, so a component written later needs its
 * own Add line here to be registered along with them.
 */
#include "platform/ui/RegisterUiTypes.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

namespace vk {

void RegisterUiTypes() {
  TypeRegistry::Add<RectTransform>();
  TypeRegistry::Add<Canvas>();
  TypeRegistry::Add<Graphic>();
  TypeRegistry::Add<RectMask>();
  TypeRegistry::Add<Image>();
  TypeRegistry::Add<RawImage>();
  TypeRegistry::Add<Text>();
  TypeRegistry::Add<Selectable>();
  TypeRegistry::Add<Button>();
  TypeRegistry::Add<Toggle>();
  TypeRegistry::Add<Slider>();
  TypeRegistry::Add<ScrollRect>();
  TypeRegistry::Add<InputField>();
}

}  // namespace vk
