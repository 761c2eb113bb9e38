// A 500-node screen: 100 rows of (panel, icon, name label, value label, button). Our toolkit lays
// out and builds the draw list of every canvas per frame; the bare-library case has Dear ImGui build
// the same 500 items (rectangles, images, texts, buttons) per frame into its draw lists. Neither
// touches the GPU, so the ratio is the toolkit's CPU overhead.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdlib>
#include <string>

#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace {

constexpr int kRows = 100;  // 5 nodes each

// Builds the font library on the first call and hands the same one to both benchmarks, so glyph
// building stays out of their loops. The environment variable overrides the compiled-in source
// root. A missing font aborts, since neither case can run without it.
vk::FontLibrary& Fonts() {
  static vk::FontLibrary* f = [] {
    auto* lib = new vk::FontLibrary();
    const char* src = std::getenv("VK_SOURCE_DIR");
    std::string path = std::string(src ? src : VK_SOURCE_ROOT) + "/content/fonts/DejaVuSans.ttf";
    std::string error;
    if (!lib->LoadFile(path, &error)) std::abort();
    lib->Request(14);
    lib->Request(12);
    lib->Rebuild();
    return lib;
  }();
  return *f;
}

// Anchors and pivot all sit at the parent's top-left corner, so pos is the offset between the two
// top-left corners and a negative y moves down.
vk::RectTransform& Place(vk::SceneObject& o, vk::Vector2 pos, vk::Vector2 size) {
  auto& rt = o.AddComponent<vk::RectTransform>();
  rt.anchorMin = rt.anchorMax = rt.pivot = vk::Vector2{0, 1};
  rt.anchoredPosition = pos;
  rt.sizeDelta = size;
  return rt;
}

// The object tree is built once, outside the timing; each iteration only lays it out and
// regenerates the draw list.
void BM_RetainedScreen500(benchmark::State& state) {
  vk::World world;
  auto& ui = world.AddSystem<vk::UiSystem>(&Fonts());
  vk::SceneObject& root = world.CreateObject("Canvas");
  root.AddComponent<vk::Canvas>();
  auto icon = std::make_shared<vk::Texture>(16, 16);
  for (int i = 0; i < kRows; ++i) {
    vk::SceneObject& row = world.CreateObject("Row", &root);
    // Four columns of 25 rows, using integer division for the line. Row 5 lands at x = 325, y =
    // -38; the last row ends at 1255 by 708, inside the 1280 by 720 screen.
    Place(row, {10.0f + (i % 4) * 315.0f, -10.0f - (i / 4) * 28.0f}, {300, 26});
    row.AddComponent<vk::Image>().color = vk::Color{0.2f, 0.2f, 0.25f, 0.8f};
    vk::SceneObject& ic = world.CreateObject("Icon", &row);
    Place(ic, {2, -2}, {22, 22});
    ic.AddComponent<vk::Image>().spriteTexture = icon;
    vk::SceneObject& name = world.CreateObject("Name", &row);
    Place(name, {28, -4}, {150, 20});
    name.AddComponent<vk::Text>().text = "Item " + std::to_string(i);
    vk::SceneObject& value = world.CreateObject("Value", &row);
    Place(value, {180, -4}, {50, 20});
    // The colour tag makes the toolkit parse markup, whereas the ImGui case passes yellow
    // directly.
    value.AddComponent<vk::Text>().text = "<color=yellow>x" + std::to_string(i % 7) + "</color>";
    vk::SceneObject& b = world.CreateObject("Use", &row);
    Place(b, {236, -2}, {60, 22});
    b.AddComponent<vk::Image>().color = vk::Color{0.2f, 0.45f, 0.85f, 1};
    b.AddComponent<vk::Button>();
  }
  world.Frame();  // attaches the system
  vk::UiDrawList list;
  for (auto _ : state) {
    // Without this the list would grow with every iteration, and the counters below would no
    // longer describe a single frame.
    list.Clear();
    ui.BuildCanvases(list, 1280, 720);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(list.vertices.size());
  state.counters["draw_calls"] = static_cast<double>(list.commands.size());
}
BENCHMARK(BM_RetainedScreen500)->Unit(benchmark::kMicrosecond);

void BM_BareImGui500(benchmark::State& state) {
  vk::FontLibrary& fonts = Fonts();
  ImGuiContext* ctx = ImGui::CreateContext(&fonts.Atlas());
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  // Stops ImGui from reading or writing a settings file during the run.
  io.IniFilename = nullptr;
  // No platform backend fills these in, and NewFrame needs a display size and a time step.
  io.DisplaySize = {1280, 720};
  io.DeltaTime = 1.0f / 60;
  ImFont* font = fonts.Get(14);
  auto icon = std::make_shared<vk::Texture>(16, 16);
  // Formatted before the loop, so that string building is not timed.
  std::string names[kRows], values[kRows];
  for (int i = 0; i < kRows; ++i) {
    names[i] = "Item " + std::to_string(i);
    values[i] = "x" + std::to_string(i % 7);
  }
  size_t vertices = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < kRows; ++i) {
      // The same grid as the retained case, but with y growing downwards: row 5 starts at (325,
      // 38).
      float x = 10.0f + (i % 4) * 315.0f, y = 10.0f + (i / 4) * 28.0f;
      // The retained row's colour in bytes: 0.2, 0.25 and 0.8 of 255 give 51, 64 and 204.
      dl->AddRectFilled({x, y}, {x + 300, y + 26}, IM_COL32(51, 51, 64, 204));
      dl->AddImage(static_cast<ImTextureID>(icon.get()), {x + 2, y + 2}, {x + 24, y + 24});
      dl->AddText(font, 14, {x + 28, y + 4}, IM_COL32_WHITE, names[i].c_str());
      dl->AddText(font, 14, {x + 180, y + 4}, IM_COL32(255, 255, 0, 255), values[i].c_str());
      ImGui::SetCursorScreenPos({x + 236, y + 2});
      // All the buttons share one label, so the row number is what keeps their ImGui IDs distinct.
      ImGui::PushID(i);
      ImGui::Button("##use", {60, 22});
      ImGui::PopID();
    }
    ImGui::End();
    ImGui::Render();
    // The totals are valid only between Render and the next NewFrame, so they are read here.
    vertices = static_cast<size_t>(ImGui::GetDrawData()->TotalVtxCount);
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_BareImGui500)->Unit(benchmark::kMicrosecond);

}  // namespace
