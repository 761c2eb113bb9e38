// The entry text of a full inventory of 60 entries (the item set's kinds, with counts, tags and
// shortcuts): writing it and reading it back, through the text functions alone and through a
// character's inventory (which also looks every id up in the item database and rebuilds the list).
//
// Beside them, the bare cost of the numbers: the same 180 integers written with std::to_chars into
// one buffer, each followed by ",", and read back with std::from_chars. The gap is what the ids,
// the four lists and the checks add.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/RegisterAllTypes.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/InventoryText.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {
namespace {

constexpr int kEntries = 60;

std::string SourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

// A world with the shipped item database and one inventory holding 60 entries.
struct Fixture {
  World world;
  CharacterInventory* inv = nullptr;
  std::string text;
  std::vector<std::string> ids;
  std::vector<EntryTextRecord> records;
  std::vector<int> numbers;  // the 180 integers of the text

  Fixture() {
    RegisterAllTypes();
    Log::SetMinimumLevel(LogLevel::Error);
    world.Content().SetRoot(SourceDir() + "/content");
    world.Content().AddSceneJson("bench", Json::parse(R"({"objects":[
      {"name":"Registry","components":[{"type":"VornikManager"}]},
      {"name":"Items","template":"items/item_database"},
      {"name":"Holder","components":[{"type":"CharacterInventory"}]}]})"));
    std::string error;
    if (!world.LoadScene("bench", &error)) std::abort();
    ItemManager* db = Vornik::Of(world).itemManager.Get();
    inv = world.FindFirst<CharacterInventory>();
    if (!db || !inv || db->Count() == 0) std::abort();
    // Unstackable kinds give one entry per unit: 60 entries of mixed kinds.
    for (int i = 0; static_cast<int>(inv->Items.size()) < kEntries; ++i) {
      ItemData* t = db->GetItem(i % db->Count());
      inv->AddItemByItemDataNoLimit(t, t->Stack ? 1000 + i * 37 : 1, t->ItemFPS.IsSet() ? i % 31 : -1, i < 10 ? i : -1);
    }
    text = inv->GetItemDataText();
    for (const ItemCollectorPtr& e : inv->Items) ids.push_back(e->Item->ItemID);
    for (size_t i = 0; i < inv->Items.size(); ++i) {
      const ItemCollector& e = *inv->Items[i];
      records.push_back({ids[i], e.Num, e.NumTag, e.Shortcut});
      numbers.insert(numbers.end(), {e.Num, e.NumTag, e.Shortcut});
    }
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_EncodeEntryText(benchmark::State& state) {
  Fixture& f = Shared();
  std::string out;
  for (auto _ : state) {
    out.clear();
    EncodeEntryText(f.records, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_EncodeEntryText);

void BM_ParseEntryText(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<EntryTextRecord> out;
  std::string error;
  for (auto _ : state) {
    if (!ParseEntryText(f.text, 4, out, error)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_ParseEntryText);

void BM_InventoryGetItemDataText(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    std::string t = f.inv->GetItemDataText();
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_InventoryGetItemDataText);

void BM_InventorySetItemsFromText(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (!f.inv->SetItemsFromText(f.text)) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  if (f.inv->GetItemDataText() != f.text) state.SkipWithError("round trip changed the text");
}
BENCHMARK(BM_InventorySetItemsFromText);

// The bare numbers: 180 integers through std::to_chars, each followed by ",".
void BM_BareToChars(benchmark::State& state) {
  Fixture& f = Shared();
  std::string out;
  for (auto _ : state) {
    out.clear();
    char buf[16];
    for (int v : f.numbers) {
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, end).push_back(',');
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareToChars);

// ... and back through std::from_chars.
void BM_BareFromChars(benchmark::State& state) {
  Fixture& f = Shared();
  std::string in;
  char buf[16];
  for (int v : f.numbers) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    in.append(buf, end).push_back(',');
  }
  std::vector<int> out(f.numbers.size());
  for (auto _ : state) {
    const char* p = in.data();
    const char* last = in.data() + in.size();
    for (int& v : out) {
      auto [end, ec] = std::from_chars(p, last, v);
      p = end + 1;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareFromChars);

}  // namespace
}  // namespace vk
