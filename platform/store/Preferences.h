#pragma once
// Process-wide access to the installation's preference store, for game code that reads and writes
// preferences by key. The application opens the store and installs it with Use(); tests install
// their own. With no store installed reads give the default and writes fail like a read-only file
// (false, and the error "Could not store preference value").
#include <string>
#include <string_view>

namespace vk {

class PreferenceStore;

class Preferences {
 public:
  static void Use(PreferenceStore* store);  // not owned; null to detach
  static PreferenceStore* Current();

  static int GetInt(std::string_view key, int def = 0);
  static float GetFloat(std::string_view key, float def = 0.0f);
  static std::string GetString(std::string_view key, std::string_view def = "");
  static bool HasKey(std::string_view key);
  [[nodiscard]] static bool SetInt(std::string_view key, int value);
  [[nodiscard]] static bool SetFloat(std::string_view key, float value);
  [[nodiscard]] static bool SetString(std::string_view key, std::string_view value);
  static bool DeleteKey(std::string_view key);
};

}  // namespace vk
