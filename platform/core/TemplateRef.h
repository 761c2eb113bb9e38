#pragma once
// A reference to a template (an object tree in the content database) by its stable id, e.g.
// "characters/player". Resolved when instantiated; content files write {"template": "<id>"}.
#include <string>

namespace vk {

struct TemplateRef {
  std::string id;
  bool IsSet() const { return !id.empty(); }
  friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

}  // namespace vk
