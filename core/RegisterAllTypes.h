#pragma once

namespace vk {

// Makes every engine and game class known: each engine library's Register<Area>Types(), then each
// game folder's. The game, the tests, the benchmarks and the fuzz targets call this one function, so
// they all know the same classes and agree on the network class table. Safe to call more than once.
void RegisterAllTypes();

}  // namespace vk
