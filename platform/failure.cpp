/*
 * Turns an errno value into the C library's message text.
 */
#include "platform/failure.h"

#include <cstring>

namespace norvel {

std::string systemErrorText(int errorNumber) {
  return std::strerror(errorNumber);
}

}  // namespace norvel
