/*
 * Runs the immediate-mode interface inside one ImGui window that covers the display. BeginFrame
 * feeds input to ImGui, resets the per-frame state and opens the window; the Gui calls then place
 * controls at absolute positions and paint panels, text and images into its draw list; EndFrame
 * sorts the layers by depth and appends vertices, indices and commands to a UiDrawList. The Gui
 * calls find the running frame through ImmediateGui::Current() and share its State, so outside
 * BeginFrame and EndFrame they do nothing or return a default. Text fields use ImGui's own text
 * drawing, while other text goes through LayoutText.
 */
#include "platform/ui/Gui.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "platform/input/InputEvent.h"
#include "platform/input/InputState.h"
#include "platform/render/Screen.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/ImmediateGui.h"
#include "platform/ui/RichText.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiPainter.h"

namespace vk {

namespace {

// Calls made at one depth share a channel; this many distinct depths are kept apart per frame.
constexpr int kDepthChannels = 16;

ImU32 ToIm(const Color& c) { return PackColor(c); }

// Null outside a frame, which is why the Gui calls test it before they draw. The drawing helpers
// below rely on that test and do not repeat it.
ImmediateGui::State* S() { return ImmediateGui::Current() ? &ImmediateGui::Current()->GetState() : nullptr; }

// Rectangle after the open groups' offsets.
Rect Absolute(const Rect& r) {
  // Stored groups are already absolute, so adding the innermost one is enough. A group at (100,
  // 50) holding a group at (10, 10) stores (110, 60), and a control at (5, 5) inside lands on
  // (115, 65).
  ImmediateGui::State* s = S();
  if (!s || s->groups.empty()) return r;
  const Rect& g = s->groups.back();
  return Rect{r.x + g.x, r.y + g.y, r.width, r.height};
}

// Selects the channel on each call because the depth may have changed since the last one; drawing
// without it would land in whatever channel was used before.
ImDrawList* List() {
  ImmediateGui::Current()->SelectDepth();
  return ImGui::GetWindowDrawList();
}

// A name from SetNextControlName is used once and then cleared. Otherwise the id is the prefix and
// a counter that restarts each frame, such as "b0" then "f1". ImGui keeps widget state by id, so
// an unnamed control keeps its state only while the same number of unnamed controls comes before
// it; give a field a name if controls above it come and go.
std::string NextId(const char* prefix) {
  ImmediateGui::State* s = S();
  std::string name = s->nextName;
  s->nextName.clear();
  if (!name.empty()) return name;
  return std::string(prefix) + std::to_string(s->counter++);
}

// Draws text in r (top-left pixels) with the style's size, colour, alignment and markup.
void DrawText(const Rect& r, const std::string& text, const GuiStyle& style) {
  ImmediateGui* gui = ImmediateGui::Current();
  FontLibrary& fonts = gui->Fonts();
  if (text.empty() || !fonts.AtlasTexture()) return;
  ImmediateGui::State& s = gui->GetState();
  TextLayoutSettings st;
  // A size of zero or less falls back to 13, the default of GuiStyle; TextField does the same.
  st.size = static_cast<float>(style.fontSize > 0 ? style.fontSize : 13);
  st.maxWidth = r.width;
  st.wrap = style.wordWrap;
  TextLayoutResult layout = LayoutText(fonts, ParseRichText(text, style.textColor * s.tint, style.richText), st);
  // TextAnchor counts row by row through a 3 x 3 grid, so its order must not change: LowerCenter
  // is 7, giving column 7 % 3 = 1 (centre) and row 7 / 3 = 2 (bottom).
  int a = static_cast<int>(style.alignment);
  int column = a % 3, row = a / 3;
  float top = r.y + (row == 0 ? 0 : row == 1 ? (r.height - layout.height) * 0.5f : r.height - layout.height);
  ImDrawList* dl = List();
  // Intersected with the clip already in force, so text in a group stays inside the group too.
  // Text larger than r is cut at its edges.
  dl->PushClipRect({r.x, r.y}, {r.xMax(), r.yMax()}, true);
  dl->PushTextureID(static_cast<ImTextureID>(fonts.AtlasTexture().get()));
  for (const TextLine& line : layout.lines) {
    float slack = r.width - line.width;
    // Line starts and glyph tops are rounded to whole pixels, since centring can yield halves that
    // would blur the glyphs.
    float left = std::round(r.x + (column == 0 ? 0 : column == 1 ? slack * 0.5f : slack));
    for (size_t k = line.first; k < line.first + line.count; ++k) {
      const LaidGlyph& g = layout.glyphs[k];
      if (!g.glyph) continue;
      float x = left + g.x, y = std::round(top + g.baselineTop);
      ImVec2 p0{x + g.glyph->X0 * g.scale, y + g.glyph->Y0 * g.scale}, p1{x + g.glyph->X1 * g.scale, y + g.glyph->Y1 * g.scale};
      // PrimRectUV writes one quad without allocating: the 6 indices and 4 vertices must be
      // reserved first.
      dl->PrimReserve(6, 4);
      dl->PrimRectUV(p0, p1, {g.glyph->U0, g.glyph->V0}, {g.glyph->U1, g.glyph->V1}, ToIm(g.color));
    }
  }
  dl->PopTextureID();
  dl->PopClipRect();
}

void Panel(const Rect& r, const Color& c) {
  // A clear background, the default in GuiStyle, adds no geometry.
  if (c.a <= 0) return;
  List()->AddRectFilled({r.x, r.y}, {r.xMax(), r.yMax()}, ToIm(c * S()->tint));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
const GuiSkin& GuiSkin::BuiltIn() {
  // Built once on first use, so the returned reference stays valid and can be handed out outside a
  // frame as well.
  static const GuiSkin skin = [] {
    GuiSkin s;
    s.name = "built-in";
    s.label.textColor = Color::White();
    s.button.alignment = TextAnchor::MiddleCenter;
    s.button.background = Color{0.15f, 0.17f, 0.2f, 0.85f};
    s.button.hoverBackground = Color{0.22f, 0.25f, 0.3f, 0.9f};
    s.button.activeBackground = Color{0.1f, 0.11f, 0.13f, 0.95f};
    s.textField.alignment = TextAnchor::MiddleLeft;
    s.textField.background = Color{0.08f, 0.09f, 0.11f, 0.85f};
    // Hovering leaves a field's look unchanged; only the active state differs.
    s.textField.hoverBackground = s.textField.background;
    s.textField.activeBackground = Color{0.05f, 0.05f, 0.07f, 0.95f};
    s.box.alignment = TextAnchor::UpperCenter;
    s.box.background = Color{0, 0, 0, 0.5f};
    return s;
  }();
  return skin;
}

ImmediateGui::ImmediateGui(FontLibrary& fonts) : fonts(fonts) {
  // The settings below apply to ImGui's current context, so the caller's is remembered and put
  // back at the end. If there was none, this one stays current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context = ImGui::CreateContext(&fonts.Atlas());
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // A null name keeps ImGui from saving window settings to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Allows draw commands with a vertex offset, needed once a list outgrows 16-bit indices.
  // EndFrame adds that offset to each index, so the two belong together.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // The map holds positions in io.KeysDown, which BeginFrame fills by KeyCode value. Mapped codes
  // must therefore stay below 512.
  io.KeyMap[ImGuiKey_Tab] = static_cast<int>(KeyCode::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = static_cast<int>(KeyCode::LeftArrow);
  io.KeyMap[ImGuiKey_RightArrow] = static_cast<int>(KeyCode::RightArrow);
  io.KeyMap[ImGuiKey_UpArrow] = static_cast<int>(KeyCode::UpArrow);
  io.KeyMap[ImGuiKey_DownArrow] = static_cast<int>(KeyCode::DownArrow);
  io.KeyMap[ImGuiKey_PageUp] = static_cast<int>(KeyCode::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = static_cast<int>(KeyCode::PageDown);
  io.KeyMap[ImGuiKey_Home] = static_cast<int>(KeyCode::Home);
  io.KeyMap[ImGuiKey_End] = static_cast<int>(KeyCode::End);
  io.KeyMap[ImGuiKey_Insert] = static_cast<int>(KeyCode::Insert);
  io.KeyMap[ImGuiKey_Delete] = static_cast<int>(KeyCode::Delete);
  io.KeyMap[ImGuiKey_Backspace] = static_cast<int>(KeyCode::Backspace);
  io.KeyMap[ImGuiKey_Space] = static_cast<int>(KeyCode::Space);
  io.KeyMap[ImGuiKey_Enter] = static_cast<int>(KeyCode::Return);
  io.KeyMap[ImGuiKey_Escape] = static_cast<int>(KeyCode::Escape);
  io.KeyMap[ImGuiKey_KeyPadEnter] = static_cast<int>(KeyCode::KeypadEnter);
  io.KeyMap[ImGuiKey_A] = static_cast<int>(KeyCode::A);
  // C, V, X and Y are reached by their distance from A, which needs the letters of KeyCode to be
  // consecutive.
  io.KeyMap[ImGuiKey_C] = static_cast<int>(KeyCode::A) + 2;
  io.KeyMap[ImGuiKey_V] = static_cast<int>(KeyCode::A) + 21;
  io.KeyMap[ImGuiKey_X] = static_cast<int>(KeyCode::A) + 23;
  io.KeyMap[ImGuiKey_Y] = static_cast<int>(KeyCode::A) + 24;
  io.KeyMap[ImGuiKey_Z] = static_cast<int>(KeyCode::Z);
  ImGuiStyle& style = ImGui::GetStyle();
  // Padding, borders and spacing are zero so that controls fill exactly the rectangles given by
  // the caller.
  style.WindowPadding = {0, 0};
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  style.FrameRounding = 0;
  style.FrameBorderSize = 0;
  style.ItemSpacing = {0, 0};
  style.AntiAliasedLines = false;
  style.AntiAliasedFill = false;
  ImGui::SetCurrentContext(previous ? previous : context);
}

ImmediateGui::~ImmediateGui() {
  if (inFrame) {  // unlocks the shared font atlas
    UiDrawList discard;
    EndFrame(discard);
  }
  if (current == this) current = nullptr;
  // The atlas was handed to CreateContext from outside, so the context does not own it and it
  // survives this call.
  ImGui::DestroyContext(context);
}

// ImGui settles this flag in NewFrame from the fields of the frame before, so the answer trails by
// a frame. The call also leaves this context current.
bool ImmediateGui::WantsKeyboard() const {
  ImGui::SetCurrentContext(context);
  return ImGui::GetIO().WantTextInput;
}

// Buttons and text fields count here. Labels, boxes and plain textures are only drawn, not
// submitted as ImGui items, so they do not claim the pointer.
bool ImmediateGui::WantsPointer() const {
  ImGui::SetCurrentContext(context);
  return ImGui::IsAnyItemHovered() || ImGui::IsAnyItemActive();
}

void ImmediateGui::BeginFrame(int width, int height, float dt, const InputState* input, const std::vector<InputEvent>* events,
                              Vector2 deviceScale) {
  if (inFrame) {  // the last frame was never finished
    UiDrawList discard;
    EndFrame(discard);
  }
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // At least one pixel each way, even for a window of zero size; state.width and state.height keep
  // the values as passed.
  io.DisplaySize = ImVec2(static_cast<float>(std::max(1, width)), static_cast<float>(std::max(1, height)));
  // ImGui needs a positive time step. Zero, negative, NaN and infinite values become 1/60 s, and a
  // long stall is capped at 1 s.
  io.DeltaTime = dt > 0 && std::isfinite(dt) ? std::min(dt, 1.0f) : 1.0f / 60.0f;
  state.events.clear();
  if (input) {
    Vector2 m = input->MousePosition();
    bool touch = !input->Touches().empty();
    if (touch) m = input->Touches().front().position;
    // Input y grows upwards and ImGui's downwards. With height 600, scale 2 and input y 100 the
    // result is 600 - 200 = 400.
    io.MousePos = ImVec2(m.x * deviceScale.x, static_cast<float>(height) - m.y * deviceScale.y);
    // A button or key reported only as newly pressed counts as held too, so a very short press is
    // not lost.
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = input->MouseButton(b) || input->MouseButtonDown(b);
    // The first touch acts as the left button. On its Ended frame the position still comes from
    // the touch while the button is up, so the release lands where the finger was.
    if (touch) io.MouseDown[0] = input->Touches().front().phase != TouchPhase::Ended;
    io.MouseWheel = input->Scroll().y;
    io.MouseWheelH = input->Scroll().x;
    for (int k = 0; k < 512; ++k) {
      auto code = static_cast<KeyCode>(k);
      io.KeysDown[k] = input->Key(code) || input->KeyDown(code);
    }
    io.KeyShift = input->Key(KeyCode::LeftShift) || input->Key(KeyCode::RightShift);
    io.KeyCtrl = input->Key(KeyCode::LeftControl) || input->Key(KeyCode::RightControl);
    io.KeyAlt = input->Key(KeyCode::LeftAlt) || input->Key(KeyCode::RightAlt);
  }
  if (events)
    for (const InputEvent& e : *events) {
      // Typed text goes to ImGui for the active field, while key events are kept in order for
      // CurrentEvent and FrameEvents.
      if (e.type == InputEvent::Type::TextInput) io.AddInputCharactersUTF8(e.text.c_str());
      else if (e.type == InputEvent::Type::KeyDown) state.events.push_back({GuiEventType::KeyDown, e.key});
      else if (e.type == InputEvent::Type::KeyUp) state.events.push_back({GuiEventType::KeyUp, e.key});
    }
  // The skin and the focus names are not reset here, so they carry over from one frame to the
  // next.
  state.tint = Color::White();
  state.depth = 0;
  state.groups.clear();
  state.nextName.clear();
  state.counter = 0;
  state.width = width;
  state.height = height;
  depthChannels.clear();
  ImGui::NewFrame();
  // With the window at the origin and as large as the display, its coordinates equal screen
  // pixels.
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##vk_gui", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoFocusOnAppearing);
  // Split before any control draws, so each depth can be recorded apart and reordered in EndFrame,
  // which merges the channels again.
  ImGui::GetWindowDrawList()->ChannelsSplit(kDepthChannels);
  inFrame = true;
  // Set last: once Current() answers, the Gui calls may assume an open window with split channels.
  current = this;
}

// Gives each new depth the next channel. Depths first used in the order 0, -10, 5 get channels 1,
// 2 and 3; drawing order is not decided until EndFrame.
void ImmediateGui::SelectDepth() {
  auto it = depthChannels.find(state.depth);
  int channel;
  if (it != depthChannels.end()) {
    channel = it->second;
  } else {
    // Channel 0 belongs to the window itself; depths take 1.. in order of first use.
    channel = std::min(static_cast<int>(depthChannels.size()) + 1, kDepthChannels - 1);
    depthChannels[state.depth] = channel;
  }
  ImGui::GetWindowDrawList()->ChannelsSetCurrent(channel);
}

void ImmediateGui::EndFrame(UiDrawList& out) {
  if (!inFrame) return;
  ImGui::SetCurrentContext(context);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The active channel's buffers live in the draw list, not in the splitter. Switching to channel
  // 0 stores them back, so the swaps below find the commands of the last depth used.
  dl->ChannelsSetCurrent(0);
  // Merge order = drawing order: the highest depth first, the lowest (on top) last.
  std::vector<std::pair<int, int>> order(depthChannels.begin(), depthChannels.end());  // depth, channel
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  // These are ImGui internals, so check this block when the library is updated. Vertices are
  // shared by the channels, so moving commands and indices is enough.
  ImVector<ImDrawChannel>& ch = dl->_Splitter._Channels;
  std::vector<ImDrawChannel> moved(static_cast<size_t>(kDepthChannels));
  // Emptying the channels into a separate array first keeps one from being overwritten before it
  // has been placed. Channel 0 stays where it is, beneath the rest.
  for (int i = 1; i < kDepthChannels; ++i) {
    moved[static_cast<size_t>(i)]._CmdBuffer.swap(ch[i]._CmdBuffer);
    moved[static_cast<size_t>(i)]._IdxBuffer.swap(ch[i]._IdxBuffer);
  }
  int slot = 1;
  // For depths 0, -10 and 5 in channels 1, 2 and 3 the order is 5, 0, -10, so slots 1 to 3 receive
  // channels 3, 1 and 2.
  for (auto& [depth, channel] : order) {
    ch[slot]._CmdBuffer.swap(moved[static_cast<size_t>(channel)]._CmdBuffer);
    ch[slot]._IdxBuffer.swap(moved[static_cast<size_t>(channel)]._IdxBuffer);
    ++slot;
  }
  for (int i = 1; i < kDepthChannels && slot < kDepthChannels; ++i)
    if (moved[static_cast<size_t>(i)]._CmdBuffer.Size || moved[static_cast<size_t>(i)]._IdxBuffer.Size) {
      ch[slot]._CmdBuffer.swap(moved[static_cast<size_t>(i)]._CmdBuffer);
      ch[slot]._IdxBuffer.swap(moved[static_cast<size_t>(i)]._IdxBuffer);
      ++slot;
    }
  // Must come before End and Render, which expect a single merged list.
  dl->ChannelsMerge();
  // TextField leaves the last active name in focusedCandidate without clearing it; the flag
  // decides whether it still counts. The result is what GetNameOfFocusedControl and TextField see
  // during the next frame.
  state.focused.clear();
  if (ImGui::GetIO().WantTextInput) state.focused = state.focusedCandidate;
  ImGui::End();
  ImGui::Render();
  inFrame = false;
  if (current == this) current = nullptr;

  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // The output may already hold geometry, so indices are shifted: with 100 vertices present and
    // no command offset, local index 3 becomes 103.
    uint32_t vbase = static_cast<uint32_t>(out.vertices.size());
    for (const ImDrawVert& v : list->VtxBuffer) out.vertices.push_back(UiVertex{v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col});
    for (const ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback || c.ElemCount == 0) continue;
      UiDrawCommand cmd;
      // A raw pointer that does not keep the texture alive: it must outlive the drawing of this
      // list.
      cmd.texture = static_cast<const Texture*>(c.TextureId);
      // The clip is left, top, right, bottom in pixels, not a position with a size.
      cmd.clip[0] = c.ClipRect.x;
      cmd.clip[1] = c.ClipRect.y;
      cmd.clip[2] = c.ClipRect.z;
      cmd.clip[3] = c.ClipRect.w;
      cmd.firstIndex = static_cast<uint32_t>(out.indices.size());
      cmd.indexCount = c.ElemCount;
      for (unsigned int i = 0; i < c.ElemCount; ++i)
        out.indices.push_back(vbase + c.VtxOffset + list->IdxBuffer[static_cast<int>(c.IdxOffset + i)]);
      out.commands.push_back(cmd);
    }
  }
}

// ---------------------------------------------------------------------------------------------
namespace {
// Also answers outside a frame, so the short overloads can pick a style before the full ones test
// for a frame.
const GuiSkin& CurrentSkin() {
  ImmediateGui::State* s = S();
  return s && s->skin ? *s->skin : GuiSkin::BuiltIn();
}
}  // namespace

void Gui::Label(const Rect& r, const std::string& text) { Label(r, text, CurrentSkin().label); }
void Gui::Label(const Rect& r, const std::string& text, const GuiStyle& style) {
  if (!S()) return;
  DrawText(Absolute(r), text, style);
}

void Gui::Box(const Rect& r, const std::string& text) {
  if (!S()) return;
  Rect a = Absolute(r);
  Panel(a, CurrentSkin().box.background);
  DrawText(a, text, CurrentSkin().box);
}

bool Gui::Button(const Rect& r, const std::string& text) { return Button(r, text, CurrentSkin().button); }
bool Gui::Button(const Rect& r, const std::string& text, const GuiStyle& style) {
  // Returning before NextId leaves a pending control name for the next control that takes an id.
  if (!S() || r.width <= 0 || r.height <= 0) return false;
  Rect a = Absolute(r);
  std::string id = "##" + NextId("b");
  ImGui::SetCursorScreenPos({a.x, a.y});
  // Handles the pointer but draws nothing. The hover and active queries below refer to the last
  // submitted item, so no other item may come between.
  bool clicked = ImGui::InvisibleButton(id.c_str(), {a.width, a.height});
  // Active is tested first because a pressed button is normally hovered as well.
  Color bg = ImGui::IsItemActive() ? style.activeBackground : ImGui::IsItemHovered() ? style.hoverBackground : style.background;
  Panel(a, bg);
  DrawText(a, text, style);
  return clicked;
}

bool Gui::Button(const Rect& r, const Texture* image) {
  if (!S() || r.width <= 0 || r.height <= 0) return false;
  Rect a = Absolute(r);
  std::string id = "##" + NextId("i");
  ImGui::SetCursorScreenPos({a.x, a.y});
  bool clicked = ImGui::InvisibleButton(id.c_str(), {a.width, a.height});
  const GuiStyle& style = CurrentSkin().button;
  Panel(a, ImGui::IsItemActive() ? style.activeBackground : ImGui::IsItemHovered() ? style.hoverBackground : style.background);
  // Passes r, not a: DrawTexture applies the group offset itself, and a would be shifted twice.
  if (image) DrawTexture(r, image, ScaleMode::ScaleToFit);
  return clicked;
}

void Gui::DrawTexture(const Rect& r, const Texture* texture, ScaleMode mode) {
  if (!S() || !texture || texture->Empty()) return;
  Rect a = Absolute(r);
  float aspect = static_cast<float>(texture->Width()) / texture->Height();
  ImVec2 uv0{0, 1}, uv1{1, 0};  // our textures keep the bottom row first
  if (mode == ScaleMode::ScaleToFit && a.height > 0) {
    a = a.FitAspect(aspect);
  } else if (mode == ScaleMode::ScaleAndCrop && a.height > 0) {
    // Crops the texture's longer side around its centre. A square texture in a 200 x 100 rectangle
    // gives v = 0.5, so v runs from 0.75 to 0.25; in 100 x 200 it is u that runs from 0.25 to
    // 0.75.
    float ra = a.width / a.height;
    if (ra > aspect) {
      float v = aspect / ra;
      uv0.y = 0.5f + v * 0.5f;
      uv1.y = 0.5f - v * 0.5f;
    } else {
      float u = ra / aspect;
      uv0.x = 0.5f - u * 0.5f;
      uv1.x = 0.5f + u * 0.5f;
    }
  }
  // ImTextureID is not const, hence the cast; EndFrame reads the pointer back as const.
  List()->AddImage(static_cast<ImTextureID>(const_cast<Texture*>(texture)), {a.x, a.y}, {a.xMax(), a.yMax()}, uv0, uv1,
                   ToIm(S()->tint));
}

std::string Gui::TextField(const Rect& r, const std::string& text, int maxLength) {
  return TextField(r, text, CurrentSkin().textField, maxLength);
}

std::string Gui::TextField(const Rect& r, const std::string& text, const GuiStyle& style, int maxLength) {
  ImmediateGui::State* s = S();
  // The text comes back unchanged, so a caller that assigns the result to its own string loses
  // nothing.
  if (!s || r.width <= 0 || r.height <= 0) return text;
  Rect a = Absolute(r);
  std::string name = NextId("f");
  std::string id = "##" + name;
  FontLibrary& fonts = ImmediateGui::Current()->Fonts();
  float size = static_cast<float>(style.fontSize > 0 ? style.fontSize : 13);
  ImFont* font = fonts.Get(size);
  std::string value = text;
  // A limit of zero or less means none; it counts bytes of the string.
  if (maxLength > 0 && static_cast<int>(value.size()) > maxLength) value.resize(static_cast<size_t>(maxLength));
  // ImGui draws the field itself, so the channel has to be chosen before InputText.
  ImmediateGui::Current()->SelectDepth();
  // SetKeyboardFocusHere acts on the next item and so must precede InputText. A request stays
  // stored, across frames too, until a field with that name is drawn.
  if (s->focusRequest == name) {
    // Screens ask for the focus every frame: only a field that lacks it takes it (again), so the
    // caret and the text typed so far stay as they are.
    if (s->focused != name) ImGui::SetKeyboardFocusHere();
    s->focusRequest.clear();
  }
  ImGui::SetCursorScreenPos({a.x, a.y});
  if (font) ImGui::PushFont(font);
  // The font may be the nearest size rather than the one asked for, so centring uses its real
  // size.
  float fs = font ? font->FontSize : size;
  // InputText takes its height from font and padding: a height of 30 with font size 13 needs 8.5
  // above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4, std::max(0.0f, (a.height - fs) * 0.5f)});
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ToIm(style.background * s->tint));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ToIm(style.hoverBackground * s->tint));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ToIm(style.activeBackground * s->tint));
  ImGui::PushStyleColor(ImGuiCol_Text, ToIm(style.textColor * s->tint));
  ImGui::SetNextItemWidth(a.width);
  ImGui::InputText(id.c_str(), &value);
  if (ImGui::IsItemActive()) s->focusedCandidate = name;
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar();
  if (font) ImGui::PopFont();
  // InputText is not told the limit, so it is applied again to the edited text.
  if (maxLength > 0 && static_cast<int>(value.size()) > maxLength) value.resize(static_cast<size_t>(maxLength));
  return value;
}

// Waits for the next button or text field; labels, boxes and textures take no id and leave it
// pending.
void Gui::SetNextControlName(const std::string& name) {
  if (auto* s = S()) s->nextName = name;
}
void Gui::FocusControl(const std::string& name) {
  if (auto* s = S()) s->focusRequest = name;
}
std::string Gui::GetNameOfFocusedControl() {
  ImmediateGui* g = ImmediateGui::Current();
  return g ? g->GetState().focused : std::string();
}

void Gui::BeginGroup(const Rect& r) {
  ImmediateGui::State* s = S();
  if (!s) return;
  Rect a = Absolute(r);
  s->groups.push_back(a);
  // ImGui's window-level call clips hit tests as well as drawing, so controls outside the group
  // cannot be clicked.
  ImGui::PushClipRect({a.x, a.y}, {a.xMax(), a.yMax()}, true);
}

void Gui::EndGroup() {
  ImmediateGui::State* s = S();
  // An EndGroup without an open group is ignored, which protects the clip rectangle of the window
  // itself.
  if (!s || s->groups.empty()) return;
  s->groups.pop_back();
  ImGui::PopClipRect();
}

void Gui::SetColor(const Color& c) {
  if (auto* s = S()) s->tint = c;
}
Color Gui::GetColor() { return S() ? S()->tint : Color::White(); }
// Read at the next draw. It changes what is painted on top, not which overlapping control receives
// the pointer.
void Gui::SetDepth(int depth) {
  if (auto* s = S()) s->depth = depth;
}
int Gui::GetDepth() { return S() ? S()->depth : 0; }
// Keeps the pointer, not a copy, and BeginFrame does not clear it: the skin must stay alive until
// another one, or null, is set.
void Gui::SetSkin(const GuiSkin* skin) {
  if (auto* s = S()) s->skin = skin;
}
const GuiSkin& Gui::Skin() { return CurrentSkin(); }

// Reading does not consume the event, so repeated calls in a frame give the same answer.
GuiEvent Gui::CurrentEvent() {
  ImmediateGui::State* s = S();
  if (!s || s->events.empty()) return {};
  return s->events.front();
}

// The list is refilled by BeginFrame, so do not keep the reference beyond the frame. Outside a
// frame it is a shared empty list.
const std::vector<GuiEvent>& Gui::FrameEvents() {
  static const std::vector<GuiEvent> none;
  ImmediateGui::State* s = S();
  return s ? s->events : none;
}

int Gui::ScreenWidth() { return S() ? S()->width : Screen::Width(); }
int Gui::ScreenHeight() { return S() ? S()->height : Screen::Height(); }

}  // namespace vk
