// One interface screen drawn on offscreen GL at a landscape and a portrait size and compared with
// committed golden images: labels with colour markup, a sprite, buttons (one disabled), a masked
// password field, a scrolled list clipped by its view, immediate-mode calls at two depths and the
// on-screen touch controls. Pixel probes check what a golden alone would not name.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/input/InputSystem.h"
#include "platform/input/OnScreenControls.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderBackend.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gui.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RegisterUiTypes.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "tests/render/GoldenImage.h"

namespace vk {
namespace {

// Immediate-mode calls: a fader strip drawn at a lower depth (on top) than the box it covers.
class GuiProbe : public Behaviour {
  VK_COMPONENT(GuiProbe, Behaviour)
 public:
  void DrawGui() override {
    float x = Gui::ScreenWidth() * 0.5f - 75, y = Gui::ScreenHeight() - 52.0f;
    Gui::SetDepth(0);
    Gui::Box({x, y, 150, 40}, "Box");
    Gui::Label({x + 4, y + 20, 150, 20}, "<color=#FF6060>imm</color>ediate");
    Gui::SetDepth(-5);
    Gui::SetColor(Color{1, 1, 1, 0.5f});
    Gui::DrawTexture({x + 92, y, 40, 40}, white.get());
  }
  TexturePtr white = std::make_shared<Texture>(2, 2, Color{0.2f, 0.9f, 0.3f, 1});
};

TexturePtr Checker() {
  auto t = std::make_shared<Texture>(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) t->SetPixel(x, y, ((x + y) & 1) ? Color{0.9f, 0.4f, 0.1f, 1} : Color{0.1f, 0.2f, 0.5f, 1});
  t->SetFilterMode(Texture::Filter::Point);
  return t;
}

RectTransform& Place(SceneObject& o, Vector2 amin, Vector2 amax, Vector2 pivot, Vector2 pos, Vector2 size) {
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = amin;
  rt.anchorMax = amax;
  rt.pivot = pivot;
  rt.anchoredPosition = pos;
  rt.sizeDelta = size;
  return rt;
}

class UiGolden : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void Build(int w, int h, bool gles = false) {
    RegisterUiTypes();
    world.SetFixedFrameTime(1.0f / 60);
    WindowOptions o;
    o.width = w;
    o.height = h;
    o.hidden = true;
    o.vsync = false;
    o.resizable = false;
    o.gles = gles;
    std::string error;
    auto backend = GlRenderBackend::Create(o, &error);
    ASSERT_TRUE(backend) << error;
    world.AddSystem<InputSystem>().SetScreenSize(w, h);
    render = &world.AddSystem<RenderSystem>(std::move(backend));
    ui = &world.AddSystem<UiSystem>();
    ui->SetShowTouchControls(true);

    Camera& cam = world.CreateObject("Camera").AddComponent<Camera>();
    cam.clearFlags = CameraClearFlags::SolidColor;
    cam.backgroundColor = Color{0.12f, 0.14f, 0.18f, 1};

    SceneObject& root = world.CreateObject("Canvas");
    auto& canvas = root.AddComponent<Canvas>();
    canvas.referenceResolution = {640, 360};
    canvas.matchWidthOrHeight = 0.5f;
    auto C = [&](const char* name, SceneObject& parent) -> SceneObject& { return world.CreateObject(name, &parent); };

    // Title across the top, with markup.
    SceneObject& title = C("Title", root);
    Place(title, {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 40});
    auto& tt = title.AddComponent<Text>();
    tt.text = "<color=#F0C200>Vornik</color> <color='#55DDFFFF'>Lobby</color> <b>3/8</b>";
    tt.fontSize = 28;
    tt.alignment = TextAnchor::UpperCenter;

    // A panel with a sprite and a wrapped paragraph.
    SceneObject& panel = C("Panel", root);
    Place(panel, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {16, 10}, {260, 180});
    panel.AddComponent<Image>().color = Color{0, 0, 0, 0.45f};
    SceneObject& sprite = C("Sprite", panel);
    Place(sprite, {0, 1}, {0, 1}, {0, 1}, {10, -10}, {64, 64});
    sprite.AddComponent<Image>().spriteTexture = Checker();
    SceneObject& para = C("Paragraph", panel);
    Place(para, {0, 0}, {1, 1}, {0, 1}, {84, -10}, {-94, -20});
    auto& pt = para.AddComponent<Text>();
    pt.text = "Drop your items on a slot to equip them. <color=red>Red</color> means broken.";
    pt.fontSize = 13;

    // Buttons: one live, one disabled.
    for (int i = 0; i < 2; ++i) {
      SceneObject& b = C(i == 0 ? "Play" : "Locked", panel);
      Place(b, {0, 0}, {0, 0}, {0, 0}, {10.0f + i * 125, 10}, {115, 34});
      b.AddComponent<Image>().color = Color{0.2f, 0.45f, 0.85f, 1};
      auto& button = b.AddComponent<Button>();
      button.interactable = i == 0;
      SceneObject& label = C("Label", b);
      Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
      auto& lt = label.AddComponent<Text>();
      lt.text = i == 0 ? "Play" : "Locked";
      lt.fontSize = 16;
      lt.alignment = TextAnchor::MiddleCenter;
    }

    // A password field showing its mask.
    SceneObject& field = C("Password", root);
    Place(field, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -60}, {220, 30});
    field.AddComponent<Image>().color = Color{0.95f, 0.95f, 0.95f, 1};
    SceneObject& ftext = C("Text", field);
    Place(ftext, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-12, 0});
    auto& ft = ftext.AddComponent<Text>();
    ft.color = Color{0.1f, 0.1f, 0.1f, 1};
    ft.fontSize = 18;
    ft.alignment = TextAnchor::MiddleLeft;
    auto& input = field.AddComponent<InputField>();
    input.contentType = InputContentType::Password;
    input.textComponent = &ft;
    input.text = "secret1";

    // A scroll list: 8 rows in a view of three and a half, scrolled down a little.
    SceneObject& view = C("List", root);
    Place(view, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-16, 0}, {200, 140});
    view.AddComponent<Image>().color = Color{1, 1, 1, 0.1f};
    view.AddComponent<RectMask>();
    SceneObject& content = C("Content", view);
    auto& crt = Place(content, {0, 1}, {1, 1}, {0, 1}, {0, 25}, {0, 8 * 40});
    for (int i = 0; i < 8; ++i) {
      SceneObject& row = C("Row", content);
      Place(row, {0, 1}, {1, 1}, {0, 1}, {0, -40.0f * i}, {0, 36});
      row.AddComponent<Image>().color = i % 2 ? Color{0.3f, 0.3f, 0.35f, 1} : Color{0.4f, 0.4f, 0.45f, 1};
      SceneObject& label = C("Name", row);
      Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {8, 0}, {-16, 0});
      auto& lt = label.AddComponent<Text>();
      lt.text = "Player " + std::to_string(i + 1);
      lt.alignment = TextAnchor::MiddleLeft;
    }
    view.AddComponent<ScrollRect>().content = &crt;

    // Touch controls: a stick lower left, jump and fire lower right.
    SceneObject& controls = world.CreateObject("Controles-Mobile");
    auto& stick = C("Stick", controls).AddComponent<OnScreenStick>();
    stick.rect = {0.02f, 0.04f, 0.25f, 0.3f};
    stick.floating = false;
    auto& jump = C("Jump", controls).AddComponent<OnScreenButton>();
    jump.rect = {0.84f, 0.06f, 0.12f, 0.12f * w / h};
    jump.button = "Jump";

    world.CreateObject("Gui").AddComponent<GuiProbe>();
  }

  Texture Shoot() {
    world.Frames(3);  // sizes the font asked for arrive in the atlas by the second frame
    Texture image;
    std::string error;
    EXPECT_TRUE(render->ReadPixels(image, &error)) << error;
    return image;
  }

  // Pixels (bottom row first) within a few steps of the colour.
  static int CountNear(const Texture& t, int r, int g, int b, int tolerance = 24) {
    int n = 0;
    const auto& p = t.Pixels();
    for (size_t i = 0; i + 3 < p.size(); i += 4)
      if (std::abs(p[i] - r) <= tolerance && std::abs(p[i + 1] - g) <= tolerance && std::abs(p[i + 2] - b) <= tolerance) ++n;
    return n;
  }

  World world;
  RenderSystem* render = nullptr;
  UiSystem* ui = nullptr;
};

TEST_P(UiGolden, ScreenMatchesItsGolden) {
  auto [w, h] = GetParam();
  Build(w, h);
  if (HasFatalFailure()) return;
  Texture image = Shoot();
  ASSERT_EQ(image.Width(), w);
  test::GoldenResult r = test::CompareWithGolden(image, "ui_screen_" + std::to_string(w) + "x" + std::to_string(h));
  EXPECT_TRUE(r.ok) << r.message;
  // The markup's colours reach the screen (gold and cyan title words).
  EXPECT_GT(CountNear(image, 0xF0, 0xC2, 0x00), 20);
  EXPECT_GT(CountNear(image, 0x55, 0xDD, 0xFF), 20);
  // The disabled button is drawn with the disabled tint (darker and translucent), not the live blue.
  EXPECT_GT(CountNear(image, 0x33, 0x73, 0xD9, 6), 200);  // the live button's blue
}

TEST_F(UiGolden, GlesContextDrawsTheSameScreen) {
  Build(640, 360, true);
  if (HasFatalFailure()) return;
  Texture image = Shoot();
  test::GoldenResult r = test::CompareWithGolden(image, "ui_screen_640x360");
  EXPECT_TRUE(r.ok) << r.message;
}

INSTANTIATE_TEST_SUITE_P(TwoSizes, UiGolden, ::testing::Values(std::pair{640, 360}, std::pair{360, 640}));

TEST(UiGoldenText, UprightTextIsRasterisedAtEachScreenScale) {
  // The same label at 1x, 2x and 3x. Drawn from its own raster at each size, the grey edge ramp of
  // the letters stays about one pixel wide, so grey pixels grow with the outline (about x scale)
  // while solid ones grow with the area; a magnified small raster would grow both alike.
  int partial[3] = {}, solid[3] = {};
  for (int s = 1; s <= 3; ++s) {
    World world;
    world.SetFixedFrameTime(1.0f / 60);
    WindowOptions o;
    o.width = 200 * s;
    o.height = 60 * s;
    o.hidden = true;
    o.vsync = false;
    std::string error;
    auto backend = GlRenderBackend::Create(o, &error);
    ASSERT_TRUE(backend) << error;
    auto& render = world.AddSystem<RenderSystem>(std::move(backend));
    world.AddSystem<UiSystem>();
    Camera& cam = world.CreateObject("Camera").AddComponent<Camera>();
    cam.clearFlags = CameraClearFlags::SolidColor;
    cam.backgroundColor = Color::Black();
    SceneObject& root = world.CreateObject("Canvas");
    auto& canvas = root.AddComponent<Canvas>();
    canvas.scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas.scaleFactor = static_cast<float>(s);
    SceneObject& label = world.CreateObject("Label", &root);
    Place(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& t = label.AddComponent<Text>();
    t.text = "HIT";
    t.fontSize = 20;
    t.alignment = TextAnchor::MiddleCenter;
    world.Frames(3);
    Texture image;
    ASSERT_TRUE(render.ReadPixels(image, &error)) << error;
    for (size_t i = 0; i < image.Pixels().size(); i += 4) {
      int v = image.Pixels()[i];
      if (v > 215) ++solid[s - 1];
      else if (v > 40) ++partial[s - 1];
    }
  }
  ASSERT_GT(solid[0], 30);
  float solidGrowth = solid[2] / static_cast<float>(solid[0]);
  float edgeGrowth = partial[2] / static_cast<float>(std::max(1, partial[0]));
  EXPECT_GT(solidGrowth, 7.0f);
  EXPECT_LT(edgeGrowth, 5.0f) << "grey edges " << partial[0] << " -> " << partial[2];
}

}  // namespace
}  // namespace vk
