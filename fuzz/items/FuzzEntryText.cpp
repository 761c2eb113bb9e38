// Any bytes as an inventory's entry text (a save, a stockpile, a backpack from a peer): reading
// must never crash, never read past a list, and either refuse the text leaving the inventory as it
// was, or leave an inventory whose own text reads back to the same inventory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/RegisterAllTypes.h"
#include "items/CharacterInventory.h"
#include "items/InventoryText.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace {

struct Fixture {
  vk::World world;
  vk::CharacterInventory* inv = nullptr;
  Fixture() {
    vk::RegisterAllTypes();
    vk::Log::SetMinimumLevel(vk::LogLevel::Error);
    const char* src = std::getenv("VK_SOURCE_DIR");
    world.Content().SetRoot(std::string(src ? src : ".") + "/content");
    world.Content().AddSceneJson("fuzz", vk::Json::parse(R"({"objects":[
      {"name":"Registry","components":[{"type":"VornikManager"}]},
      {"name":"Items","template":"items/item_database"},
      {"name":"Holder","components":[{"type":"CharacterInventory"}]}]})"));
    if (!world.LoadScene("fuzz")) std::abort();
    inv = world.FindFirst<vk::CharacterInventory>();
    if (!inv) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vk::EntryTextRecord> records;
  std::string error;
  vk::ParseEntryText(text, 3, records, error);
  f.inv->SetItemsFromText("VK6,|5,|-1,|-1,");
  const std::string before = f.inv->GetItemDataText();
  if (!f.inv->SetItemsFromText(text)) {
    if (f.inv->GetItemDataText() != before) std::abort();  // a refused text changed the inventory
    return 0;
  }
  const std::string once = f.inv->GetItemDataText();
  if (!f.inv->SetItemsFromText(once) || f.inv->GetItemDataText() != once) std::abort();
  f.inv->AddItemFromText(text);
  return 0;
}
