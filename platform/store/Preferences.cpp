/*
 * Forwards preference calls to the one store held in `current`, a plain process-wide pointer. The
 * store's owner must keep it alive until another store or null is installed, because each call
 * dereferences the pointer as it stands. Without a store, reads yield the default and writes go
 * through NoStore.
 */
#include "platform/store/Preferences.h"

#include "platform/log/Log.h"
#include "platform/store/PreferenceStore.h"

namespace vk {

namespace {
PreferenceStore* current = nullptr;

bool NoStore() {
  Log::Error("Could not store preference value");
  Log::Warning("No preference store is open");
  return false;
}
}  // namespace

void Preferences::Use(PreferenceStore* store) { current = store; }
PreferenceStore* Preferences::Current() { return current; }

int Preferences::GetInt(std::string_view key, int def) { return current ? current->GetInt(key, def) : def; }
float Preferences::GetFloat(std::string_view key, float def) { return current ? current->GetFloat(key, def) : def; }
std::string Preferences::GetString(std::string_view key, std::string_view def) {
  return current ? current->GetString(key, def) : std::string(def);
}
// With no store this answers false, the same as for a missing key.
bool Preferences::HasKey(std::string_view key) { return current && current->HasKey(key); }
bool Preferences::SetInt(std::string_view key, int value) { return current ? current->SetInt(key, value) : NoStore(); }
bool Preferences::SetFloat(std::string_view key, float value) {
  return current ? current->SetFloat(key, value) : NoStore();
}
bool Preferences::SetString(std::string_view key, std::string_view value) {
  return current ? current->SetString(key, value) : NoStore();
}
// Without a store even deleting an absent key fails, whereas an open store reports true for it.
bool Preferences::DeleteKey(std::string_view key) { return current ? current->DeleteKey(key) : NoStore(); }

}  // namespace vk
