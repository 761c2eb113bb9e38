#pragma once
// The performance overlay: a small panel in the top-left corner with one line per stat source
// (frame time, frames per second, draw calls, physics step time, network bytes per second, ping...).
// F3 toggles it (and `--stats` starts with it shown). Sources are plain functions, so whoever owns a
// counter plugs it in; a source that returns "" is left out for that frame.
#include <functional>
#include <string>
#include <vector>

namespace vk {

class UiPainter;
class FontLibrary;

class PerformanceOverlay {
 public:
  using Source = std::function<std::string()>;
  // Adds or replaces the source with this label; lines keep the order of first addition.
  void SetSource(const std::string& label, Source source);
  void RemoveSource(const std::string& label);
  bool HasSource(const std::string& label) const;

  bool Visible() const { return visible; }
  void SetVisible(bool v) { visible = v; }
  void Toggle() { visible = !visible; }

  // The panel's lines as shown ("label: value").
  std::vector<std::string> Lines() const;
  void Draw(UiPainter& painter, FontLibrary& fonts, float scale) const;

  // Frame time statistics the interface system keeps (smoothed over about half a second).
  void AddFrameTime(float seconds);
  float AverageFrameTime() const { return average; }

 private:
  struct Entry {
    std::string label;
    Source source;
  };
  std::vector<Entry> sources;
  bool visible = false;
  float average = 0;
};

}  // namespace vk
