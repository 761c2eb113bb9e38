/*
 * Maintains one sorted list per component type; adding or removing a component updates the list of
 * its own type and of the types reached through Base(). Entries are ordered by object order, then
 * component order, and Add and Remove search on that pair, so Remove must get the numbers Add was
 * given. A removed entry keeps its key, which keeps the search valid until Compact drops it.
 */
#include "platform/core/ComponentIndex.h"

#include <algorithm>

namespace vk {

namespace {
// Gives the first entry not before (o, c): the match or the insertion point. The 0 is an unused
// placeholder; the lambda captures the real key.
std::vector<ComponentIndex::Entry>::iterator Position(std::vector<ComponentIndex::Entry>& entries, uint64_t o,
                                                       uint64_t c) {
  return std::lower_bound(entries.begin(), entries.end(), 0,
                          [&](const ComponentIndex::Entry& e, int) { return e.Before(o, c); });
}
}  // namespace

ComponentIndex::List& ComponentIndex::Get(const TypeInfo& type) {
  // Growing may move all the lists, so a reference from an earlier Get must not be kept.
  if (type.Id() >= lists.size()) lists.resize(type.Id() + 1);
  return lists[type.Id()];
}

size_t ComponentIndex::Count(const TypeInfo& type) const {
  const List* list = Find(type);
  return list ? list->entries.size() - list->blanks : 0;
}

void ComponentIndex::Add(Component& c, uint64_t objectOrder, uint64_t componentOrder) {
  for (const TypeInfo* t = &c.Type(); t; t = t->Base()) {
    List& list = Get(*t);
    auto& entries = list.entries;
    // Almost always the newest component of the newest object: an append.
    if (entries.empty() || entries.back().Before(objectOrder, componentOrder)) {
      entries.push_back(Entry{objectOrder, componentOrder, &c});
      continue;
    }
    auto it = Position(entries, objectOrder, componentOrder);
    if (it != entries.end() && it->objectOrder == objectOrder && it->componentOrder == componentOrder) {
      if (!it->component) {
        it->component = &c;
        --list.blanks;
      }
      continue;
    }
    entries.insert(it, Entry{objectOrder, componentOrder, &c});
  }
}

void ComponentIndex::Remove(const Component& c, uint64_t objectOrder, uint64_t componentOrder) {
  for (const TypeInfo* t = &c.Type(); t; t = t->Base()) {
    if (t->Id() >= lists.size()) continue;
    List& list = lists[t->Id()];
    auto it = Position(list.entries, objectOrder, componentOrder);
    if (it == list.entries.end() || it->component != &c) continue;
    it->component = nullptr;
    ++list.blanks;
  }
}

void ComponentIndex::Compact() {
  if (visiting > 0) return;
  for (List& list : lists) {
    // With 100 entries, 24 blanks are left alone (96 < 100) and 25 are squeezed out.
    if (list.blanks == 0 || list.blanks * 4 < list.entries.size()) continue;
    std::erase_if(list.entries, [](const Entry& e) { return e.component == nullptr; });
    list.blanks = 0;
  }
}

}  // namespace vk
