#pragma once
// Messages the host's spawn operations deliver to a copy before it is spawned, so that its first
// state on every client already carries what it holds. Receivers: the world item (SetupDrop, with a
// DropSetup) and the backpack (SetDropItem, with the backpack's entry text as a std::string).

namespace vk {

struct DropSetup {
  int numtag = 0;
  int num = 0;
};

namespace SpawnMessages {
inline constexpr const char* SetupDrop = "SetupDrop";
inline constexpr const char* SetDropItem = "SetDropItem";
}  // namespace SpawnMessages

}  // namespace vk
