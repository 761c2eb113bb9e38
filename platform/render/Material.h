#pragma once
// What a mesh renderer draws with: a base colour, an optional texture, and named colour properties.
// The standard shader multiplies base colour x "_Tint" x texture x vertex colour and lights the result
// unless `unlit` is set. Other named colours are kept for game code and special shaders (the sky
// reads "_Tint", "_SkyColor", "_HorizonColor" and "_GroundColor" from the render settings' material).
//
// Content: {"color": "#RRGGBB", "texture": "name.png", "unlit": false,
//           "colors": [{"name": "_Tint", "value": [1, 1, 1]}]}
// `texture` names a PNG under the content folder's textures/ directory.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Color.h"
#include "platform/render/Texture.h"

namespace vk {

struct MaterialColor {
  VK_RECORD(MaterialColor)
  std::string name;
  Color value = Color::White();
  static void Reflect(TypeBuilder<MaterialColor>& t) {
    t.Field("name", &MaterialColor::name).Field("value", &MaterialColor::value);
  }
};

struct Material {
  VK_RECORD(Material)
  Color color = Color::White();
  std::string texture;  // content texture name; empty = none
  bool unlit = false;
  std::vector<MaterialColor> colors;

  // A texture set from code wins over the `texture` name.
  TexturePtr textureOverride;

  bool HasColor(std::string_view name) const {
    for (const MaterialColor& c : colors)
      if (c.name == name) return true;
    return name == "_Color";
  }
  // "_Color" is the base colour; unknown names read `fallback`.
  Color GetColor(std::string_view name, Color fallback = Color::White()) const {
    if (name == "_Color") return color;
    for (const MaterialColor& c : colors)
      if (c.name == name) return c.value;
    return fallback;
  }
  void SetColor(std::string_view name, Color value) {
    if (name == "_Color") {
      color = value;
      return;
    }
    for (MaterialColor& c : colors)
      if (c.name == name) {
        c.value = value;
        return;
      }
    colors.push_back({std::string(name), value});
  }
  void SetTexture(TexturePtr t) { textureOverride = std::move(t); }

  static void Reflect(TypeBuilder<Material>& t) {
    t.Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("unlit", &Material::unlit)
        .Field("colors", &Material::colors);
  }
};

}  // namespace vk
