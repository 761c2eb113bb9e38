#pragma once
// Names of the messages the player control sends. Senders and receivers use these constants,
// never the text.

namespace vk::ControlMessages {

// Upwards from the character's root when its FPS camera enters or leaves third-person view; no
// argument, no receiver required.
inline constexpr const char* OnViewChanged = "OnViewChanged";
// To the HUD's object: toggle the page with this name (std::string argument).
inline constexpr const char* TogglePanelByName = "TogglePanelByName";

}  // namespace vk::ControlMessages
