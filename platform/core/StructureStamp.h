#pragma once
// The structure stamp: every change of which components an object holds, of which of them are
// marked for destruction, or of an object's children (added, removed, re-parented, reordered) takes
// a new number from one process-wide counter. Whatever is derived from a subtree's structure alone
// (the behaviour list of a networked object) may be cached and kept while the stamp is unchanged.
// Main thread only, like every scene change.
#include <cstdint>

namespace vk {

class StructureStamp {
 public:
  static uint64_t Current() { return counter; }
  static void Bump() { ++counter; }

 private:
  inline static uint64_t counter = 1;
};

}  // namespace vk
