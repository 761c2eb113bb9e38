/*
 * Edits one line of UTF-8 text, with caret and anchor held as character indices rather than byte
 * offsets, so an edit splits the string into characters and joins it again. Typed and pasted text
 * goes through Insert, which removes the selection and filters character by character; Changed
 * then updates the label and tells the listeners. Keys act only while the field is focused, and
 * focus changes are passed on to UiSystem on activation, deactivation and disabling.
 */
#include "platform/ui/InputField.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/input/InputEvent.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiSystem.h"

namespace vk {

// The loop has no step of its own: NextCodepoint has to move i past what it reads. Each entry
// keeps its bytes, so a two-byte "é" is one entry.
std::vector<std::string> Utf8Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    NextCodepoint(s, i);
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

namespace {
std::string Join(const std::vector<std::string>& chars, int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += chars[static_cast<size_t>(i)];
  return s;
}
}  // namespace

int InputField::Length() const { return static_cast<int>(Utf8Characters(text).size()); }

// Both ends are clamped to 0..Length(), where Length() means after the last character. The anchor
// may lie to the right of the caret.
void InputField::SetSelection(int a, int c) {
  int n = Length();
  anchor = std::clamp(a, 0, n);
  caret = std::clamp(c, 0, n);
}

std::string InputField::SelectedText() const {
  auto chars = Utf8Characters(text);
  int a = std::min(anchor, caret), b = std::max(anchor, caret);
  return Join(chars, std::clamp(a, 0, static_cast<int>(chars.size())), std::clamp(b, 0, static_cast<int>(chars.size())));
}

std::string InputField::DisplayText() const {
  if (contentType == InputContentType::Password || contentType == InputContentType::Pin) {
    std::string mask;
    std::string star = asteriskChar.empty() ? "*" : Utf8Characters(asteriskChar)[0];
    for (int i = 0, n = Length(); i < n; ++i) mask += star;
    return mask;
  }
  return text;
}

void InputField::Refresh() {
  if (Text* t = textComponent.Get()) {
    t->richText = false;  // what was typed is shown as typed
    t->text = DisplayText();
  }
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty() && !focused);
}

// `text` is public, so a value written to it directly reaches the label here, without
// onValueChanged.
void InputField::FrameUpdate() { Refresh(); }

// Refresh comes first, so listeners find the label already up to date.
void InputField::Changed() {
  Refresh();
  InvokeBindings(onValueChanged, Owner(), std::any(text));
}

void InputField::SetText(const std::string& value) {
  auto chars = Utf8Characters(value);
  if (characterLimit > 0 && static_cast<int>(chars.size()) > characterLimit) chars.resize(static_cast<size_t>(characterLimit));
  std::string v = Join(chars, 0, static_cast<int>(chars.size()));
  bool changed = v != text;
  text = v;
  // A shorter text can leave the old caret past its end, so it is clamped before any listener
  // runs.
  SetSelection(anchor, caret);
  if (changed) Changed();
  else Refresh();
}

void InputField::ActivateInputField() {
  if (!interactable || !IsActiveAndEnabled()) return;
  if (auto* ui = Owner().GetWorld().GetSystem<UiSystem>()) ui->SetFocusedField(this);
  if (!focused) {
    focused = true;
    SetSelection(0, Length());  // focusing selects everything, so typing replaces it
  }
  Refresh();
}

void InputField::DeactivateInputField() {
  if (!focused) return;
  // Cleared before the calls below, so a nested call made by a listener returns at the check
  // above.
  focused = false;
  if (auto* ui = Owner().GetWorld().GetSystem<UiSystem>()) ui->ClearFocusedField(this);
  Refresh();
  InvokeBindings(onEndEdit, Owner(), std::any(text));
}

// Ends the edit without calling onEndEdit, unlike DeactivateInputField.
void InputField::OnDisable() {
  Selectable::OnDisable();
  if (focused) {
    focused = false;
    if (auto* ui = Owner().GetWorld().GetSystem<UiSystem>()) ui->ClearFocusedField(this);
  }
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button != 0 || !interactable) return;
  if (!focused) ActivateInputField();
  else SetSelection(Length(), Length());
}

bool InputField::Accepts(uint32_t cp, int at) const {
  if (cp < 0x20 || cp == 0x7F) return false;  // control characters never enter a field
  switch (contentType) {
    case InputContentType::IntegerNumber:
    case InputContentType::Pin:
      if (cp >= '0' && cp <= '9') return true;
      return contentType == InputContentType::IntegerNumber && cp == '-' && at == 0 && text.find('-') == std::string::npos;
    case InputContentType::DecimalNumber:
      if (cp >= '0' && cp <= '9') return true;
      if (cp == '-') return at == 0 && text.find('-') == std::string::npos;
      return cp == '.' && text.find('.') == std::string::npos;
    default:
      return true;
  }
}

// Leaves both ends at the left edge of the gap: in "abcd" with anchor 3 and caret 1, the text
// becomes "ad" and both become 1.
void InputField::DeleteSelection() {
  if (anchor == caret) return;
  auto chars = Utf8Characters(text);
  int a = std::min(anchor, caret), b = std::max(anchor, caret);
  text = Join(chars, 0, a) + Join(chars, b, static_cast<int>(chars.size()));
  caret = anchor = a;
}

// A refused character is skipped, but a full field stops the loop: "12a3" put into an empty
// IntegerNumber field gives "123", or "12" with a limit of 2. The selection goes first, so its
// characters free room under the limit and a selected '-' can be typed again. Listeners are called
// once for the whole string.
void InputField::Insert(const std::string& utf8) {
  bool changed = anchor != caret;
  DeleteSelection();
  for (const std::string& ch : Utf8Characters(utf8)) {
    size_t k = 0;
    uint32_t cp = NextCodepoint(ch, k);
    if (characterLimit > 0 && Length() >= characterLimit) break;
    if (!Accepts(cp, caret)) continue;
    auto chars = Utf8Characters(text);
    text = Join(chars, 0, caret) + ch + Join(chars, caret, static_cast<int>(chars.size()));
    anchor = ++caret;
    changed = true;
  }
  if (changed) Changed();
}

void InputField::HandleEvent(const InputEvent& e, bool shift, bool ctrl) {
  if (!focused) return;
  if (e.type == InputEvent::Type::TextInput) {
    Insert(e.text);
    return;
  }
  if (e.type != InputEvent::Type::KeyDown) return;
  int n = Length();
  auto move = [&](int to) {
    caret = std::clamp(to, 0, n);
    if (!shift) anchor = caret;
  };
  switch (e.key) {
    case KeyCode::LeftArrow:
      // Without Shift, an arrow collapses a selection to its edge instead of stepping: with anchor
      // 1 and caret 4, Left goes to 1 and Right to 4.
      if (!shift && anchor != caret) move(std::min(anchor, caret));
      else move(caret - 1);
      break;
    case KeyCode::RightArrow:
      if (!shift && anchor != caret) move(std::max(anchor, caret));
      else move(caret + 1);
      break;
    case KeyCode::Home: move(0); break;
    case KeyCode::End: move(n); break;
    case KeyCode::Backspace:
      // With nothing selected, the previous character is selected first, so both cases share
      // DeleteSelection: "abc" with caret 2 gets anchor 1 and becomes "ac".
      if (anchor == caret && caret > 0) anchor = caret - 1;
      if (anchor != caret) {
        DeleteSelection();
        Changed();
      }
      break;
    case KeyCode::Delete:
      if (anchor == caret && caret < n) anchor = caret + 1;
      if (anchor != caret) {
        DeleteSelection();
        Changed();
      }
      break;
    case KeyCode::A:
      if (ctrl) SetSelection(0, n);
      break;
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
      DeactivateInputField();
      break;
    default:
      break;
  }
  // Return may have ended the edit in the switch above, so focus is checked again.
  if (!ctrl || !focused) return;
  // Clipboard keys by letter: C copies, X cuts, V pastes. A password never leaves the field.
  const int letter = static_cast<int>(e.key) - static_cast<int>(KeyCode::A);
  const bool secret = contentType == InputContentType::Password || contentType == InputContentType::Pin;
  if ((letter == 'c' - 'a' || letter == 'x' - 'a') && anchor != caret && !secret && clipboardWrite)
    clipboardWrite(SelectedText());
  // Cutting comes after the copy above, which still needs the selection. For masked types X
  // neither copies nor deletes.
  if (letter == 'x' - 'a' && anchor != caret && !secret) {
    DeleteSelection();
    Changed();
  }
  if (letter == 'v' - 'a' && clipboardRead) Insert(clipboardRead());
}

}  // namespace vk
