/*
 * Collects text from the registered sources and draws it as one block on a translucent panel.
 * Sources are called anew whenever Lines runs, which Draw does only while the overlay is visible,
 * so a hidden overlay costs no source calls there. The frame time average is kept separately and
 * appears only if a source reports it.
 */
#include "platform/ui/PerformanceOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/FontLibrary.h"
#include "platform/ui/RichText.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiPainter.h"

namespace vk {

void PerformanceOverlay::SetSource(const std::string& label, Source source) {
  for (Entry& e : sources)
    if (e.label == label) {
      e.source = std::move(source);
      return;
    }
  sources.push_back({label, std::move(source)});
}

void PerformanceOverlay::RemoveSource(const std::string& label) {
  sources.erase(std::remove_if(sources.begin(), sources.end(), [&](const Entry& e) { return e.label == label; }),
                sources.end());
}

bool PerformanceOverlay::HasSource(const std::string& label) const {
  return std::any_of(sources.begin(), sources.end(), [&](const Entry& e) { return e.label == label; });
}

std::vector<std::string> PerformanceOverlay::Lines() const {
  std::vector<std::string> out;
  for (const Entry& e : sources) {
    // An unset function counts as an empty value; calling it would throw.
    std::string v = e.source ? e.source() : std::string();
    if (!v.empty()) out.push_back(e.label + ": " + v);
  }
  return out;
}

void PerformanceOverlay::AddFrameTime(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return;
  // Exponential average with a time constant of about half a second.
  float k = std::clamp(seconds / 0.5f, 0.0f, 1.0f);
  // The first sample is taken whole. Later, with an average of 0.016 and a frame of 0.1, k is 0.2
  // and the average becomes 0.0328.
  average = average <= 0 ? seconds : average + (seconds - average) * k;
}

void PerformanceOverlay::Draw(UiPainter& painter, FontLibrary& fonts, float scale) const {
  if (!visible) return;
  std::vector<std::string> lines = Lines();
  if (lines.empty()) return;
  std::string all;
  for (size_t i = 0; i < lines.size(); ++i) all += (i ? "\n" : "") + lines[i];
  TextLayoutSettings st;
  st.size = 13 * scale;
  st.wrap = false;
  TextLayoutResult layout = LayoutText(fonts, ParseRichText(all, Color{0.85f, 1, 0.85f, 1}, false), st);
  float pad = 6 * scale;
  float h = static_cast<float>(painter.Height());
  // Y grows upwards: with height 720, scale 1 and a layout 30 high, y is 672 and the top edge 714,
  // 6 below the screen's top.
  Rect panel{pad, h - pad - layout.height - 2 * pad, layout.width + 2 * pad, layout.height + 2 * pad};
  painter.FillRect(panel, Color{0, 0, 0, 0.6f});
  painter.Text(layout, Affine2::Translate(panel.x + pad, panel.yMax() - pad), nullptr);
}

}  // namespace vk
