#pragma once
// A one-line text field. A click (or tap) focuses it; typed text goes in at the caret, replacing the
// selection. Keys: Left/Right (with Shift: select), Home/End, Backspace/Delete, Ctrl+A (select all),
// Return / keypad Enter ends the edit (as does a click elsewhere). `onValueChanged` receives the text
// after every change, `onEndEdit` when editing ends (both a string).
//
// The label shows the text literally (never as markup); in Password (and Pin) mode it shows one
// `asteriskChar` per character. `characterLimit` > 0 caps the length in characters. IntegerNumber
// accepts digits and a leading '-', DecimalNumber also one '.'. Ctrl+C / Ctrl+X copy and cut the
// selection, Ctrl+V pastes through the same filters as typing; a password is never copied out.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBinding.h"

namespace vk {

struct InputEvent;

enum class InputContentType : int { Standard = 0, IntegerNumber = 2, DecimalNumber = 3, Password = 7, Pin = 8 };

class InputField : public Selectable, public IPointerClickHandler {
  VK_COMPONENT(InputField, Selectable)
 public:
  std::string text;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  InputContentType contentType = InputContentType::Standard;
  int characterLimit = 0;
  std::string asteriskChar = "*";
  std::vector<UiBinding> onValueChanged;
  std::vector<UiBinding> onEndEdit;

  // The system clipboard (the interface system connects SDL's when there is a window).
  static inline std::function<std::string()> clipboardRead;
  static inline std::function<void(const std::string&)> clipboardWrite;

  bool IsFocused() const { return focused; }
  void ActivateInputField();
  void DeactivateInputField();
  // Sets the text from code (cut to the limit); calls onValueChanged when it changed.
  void SetText(const std::string& value);
  void SetTextFromBinding(std::string value) { SetText(value); }
  // Caret and selection in characters (selection from anchor to caret).
  int CaretPosition() const { return caret; }
  int SelectionAnchor() const { return anchor; }
  void SetSelection(int anchorPos, int caretPos);
  std::string SelectedText() const;
  // What the label shows: the text, or the mask in password mode.
  std::string DisplayText() const;

  // One keyboard or text event while focused (the interface system feeds them).
  void HandleEvent(const InputEvent& e, bool shift, bool ctrl);
  void OnPointerClick(PointerEventData& e) override;
  void FrameUpdate() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<InputField>& t) {
    t.Field("text", &InputField::text)
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("contentType", &InputField::contentType)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("asteriskChar", &InputField::asteriskChar)
        .Field("onValueChanged", &InputField::onValueChanged)
        .Field("onEndEdit", &InputField::onEndEdit)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField)
        .Method("SetText", &InputField::SetTextFromBinding);
  }

 private:
  void Insert(const std::string& utf8);
  void DeleteSelection();
  bool Accepts(uint32_t cp, int at) const;
  void Changed();
  void Refresh();
  int Length() const;
  bool focused = false;
  int caret = 0, anchor = 0;
};

// Splits UTF-8 text into its characters.
std::vector<std::string> Utf8Characters(const std::string& text);

}  // namespace vk
