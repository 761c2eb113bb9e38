#pragma once
// Which view the local player sees his character in.
namespace vk {

enum class PlayerViewType : int { FirstVeiw = 0, ThirdView = 1, FreeView = 2, None = 3 };

}  // namespace vk
