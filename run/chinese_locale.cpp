/*
 * Tests for the Chinese locale by building it with newlocale; a null result means missing, and a
 * built one is freed.
 */
#include "run/chinese_locale.h"

#include <locale.h>

#include "platform/system_reason.h"

namespace norvel {

bool chineseLocaleInstalled() {
  locale_t locale = ::newlocale(LC_ALL_MASK, kChineseLocale, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  ::freelocale(locale);
  return true;
}

}  // namespace norvel
