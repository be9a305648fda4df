/*
 * Supplies the setting boxes' initial texts and loads them into a new MemoryForm.
 */
#include "install/form.h"

namespace norvel {

std::string defaultText(TextBox box) {
  switch (box) {
    case TextBox::Text1:
      return "c:\\NorvelFile";
    case TextBox::Text3:
      return "30050";
    case TextBox::Text5:
    case TextBox::Text9:
      return "20080";
    default:
      return "";
  }
}

MemoryForm::MemoryForm() {
  // Indexes 0 to 8 are Text1 to Text9 in enum order.
  for (int i = 0; i < 9; ++i) texts_[i] = defaultText(static_cast<TextBox>(i));
}

}  // namespace norvel
