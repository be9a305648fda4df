/*
 * Builds a message's two texts in step: plain parts go into both, secrets only into the shown one.
 */
#include "run/message_text.h"

namespace norvel {

MessageText& MessageText::append(const std::string& text) {
  shown_ += text;
  masked_ += text;
  return *this;
}

MessageText& MessageText::appendSecret(const std::string& secret) {
  shown_ += secret;
  masked_ += kMaskedSecret;
  return *this;
}

}  // namespace norvel
