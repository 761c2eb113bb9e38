/*
 * Stores the networked class levels and answers lookups by type and by call id. Registration runs
 * in a fixed order: NewLevel creates an empty level, a builder fills it, and Seal turns bit
 * indices into masks and publishes the calls. Chain and TableHash then read the sealed levels.
 */
#include "platform/net/NetClassRegistry.h"

#include <algorithm>
#include <memory>

#include "platform/log/Log.h"

namespace vk {

namespace {
struct Registry {
  std::map<const TypeInfo*, std::unique_ptr<NetLevel>> levels;
  std::map<std::pair<int, int32_t>, const NetCallInfo*> calls;
  std::map<const TypeInfo*, std::vector<const NetLevel*>> chains;
};
Registry& R() {
  // Built on first use, so registration works even during static initialisation.
  static Registry r;
  return r;
}

// FNV-1a, 32 bits.
uint32_t Fnv(uint32_t h, const std::string& s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  // Without a closing byte, "ab" then "c" would hash the same as "a" then "bc".
  h ^= 0xFF;  // separator
  h *= 16777619u;
  return h;
}
}  // namespace

const char* NetCallKindName(NetCallKind k) {
  switch (k) {
    case NetCallKind::Command: return "command";
    case NetCallKind::ClientRpc: return "client call";
    case NetCallKind::TargetRpc: return "target call";
  }
  return "call";
}

NetLevel& NetRegistry::NewLevel(const TypeInfo& type, uint32_t firstBit) {
  auto& slot = R().levels[&type];
  slot = std::make_unique<NetLevel>();
  slot->type = &type;
  slot->firstBit = firstBit;
  // A cached chain may belong to a class derived from this type and would lack the new level, so
  // all are rebuilt on demand.
  R().chains.clear();
  return *slot;
}

void NetRegistry::Seal(NetLevel& level) {
  // Bit indices become masks; a class whose variables would pass bit 31 loses the extra ones.
  std::vector<SyncVarInfo> kept;
  for (SyncVarInfo& v : level.vars) {
    // With firstBit 30 and three variables the indices are 30, 31 and 32; the last is dropped, as
    // a 32-bit mask cannot hold it. Index 3 becomes mask 8.
    if (v.bit >= 32) {
      Log::Error("{}: synchronised variable {} needs dirty bit {}, above 31; not replicated", level.type->Name(),
                 v.name, v.bit);
      continue;
    }
    v.bit = 1u << v.bit;
    kept.push_back(std::move(v));
  }
  level.vars = std::move(kept);
  std::vector<NetCallInfo> calls;
  for (NetCallInfo& c : level.calls) {
    auto key = std::make_pair(static_cast<int>(c.kind), c.id);
    auto it = R().calls.find(key);
    if (it != R().calls.end()) {
      Log::Error("{}: {} {} id {} is already taken by {}.{}; not registered", level.type->Name(),
                 NetCallKindName(c.kind), c.name, c.id, it->second->level->type->Name(), it->second->name);
      continue;
    }
    calls.push_back(std::move(c));
  }
  level.calls = std::move(calls);
  // The index stores addresses of vector elements, so it is filled only once level.calls has its
  // final contents. Adding calls after this could leave those pointers dangling.
  for (NetCallInfo& c : level.calls) {
    c.level = &level;
    R().calls[std::make_pair(static_cast<int>(c.kind), c.id)] = &c;
  }
}

const NetLevel* NetRegistry::LevelOf(const TypeInfo& type) {
  auto it = R().levels.find(&type);
  return it == R().levels.end() ? nullptr : it->second.get();
}

// Walks from the type up to its root, skipping unregistered types, then reverses the result. The
// returned reference lasts until NewLevel next clears the cache.
const std::vector<const NetLevel*>& NetRegistry::Chain(const TypeInfo& type) {
  auto& chains = R().chains;
  auto it = chains.find(&type);
  if (it != chains.end()) return it->second;
  std::vector<const NetLevel*> chain;
  for (const TypeInfo* t = &type; t; t = t->Base())
    if (const NetLevel* l = LevelOf(*t)) chain.push_back(l);
  std::reverse(chain.begin(), chain.end());
  return chains.emplace(&type, std::move(chain)).first->second;
}

const NetCallInfo* NetRegistry::FindCall(NetCallKind kind, int32_t id) {
  auto it = R().calls.find(std::make_pair(static_cast<int>(kind), id));
  return it == R().calls.end() ? nullptr : it->second;
}

size_t NetRegistry::LevelCount() { return R().levels.size(); }

std::vector<const NetLevel*> NetRegistry::Levels() {
  std::vector<const NetLevel*> levels;
  for (auto& [t, l] : R().levels) levels.push_back(l.get());
  // The map is ordered by TypeInfo address, which can differ between processes, so names give the
  // common order.
  std::sort(levels.begin(), levels.end(), [](auto* a, auto* b) { return a->type->Name() < b->type->Name(); });
  return levels;
}

uint32_t NetRegistry::TableHash() {
  // Sorted by class name so registration order does not matter.
  uint32_t h = 2166136261u;
  for (const NetLevel* l : Levels()) {
    h = Fnv(h, l->type->Name());
    h = Fnv(h, std::to_string(l->firstBit));
    h = Fnv(h, l->customWrite ? "custom" : "");
    // Variables are hashed in declaration order, because that order decides their bits; calls are
    // sorted by kind and id, so reordering them leaves the hash unchanged.
    for (const SyncVarInfo& v : l->vars) h = Fnv(h, v.name + ":" + v.typeName + ":" + std::to_string(v.bit));
    std::vector<const NetCallInfo*> calls;
    for (const NetCallInfo& c : l->calls) calls.push_back(&c);
    std::sort(calls.begin(), calls.end(), [](auto* a, auto* b) { return std::tie(a->kind, a->id) < std::tie(b->kind, b->id); });
    for (const NetCallInfo* c : calls)
      h = Fnv(h, std::to_string(static_cast<int>(c->kind)) + ":" + std::to_string(c->id) + ":" + c->name + ":" +
                     std::to_string(static_cast<int>(c->channel)) + ":" + c->signature);
  }
  return h;
}

}  // namespace vk
