#pragma once

namespace norvel {

// True when the zh_CN.UTF-8 locale is installed (locale -a lists it), so that Wine given
// LANG=zh_CN.UTF-8 uses code page 936.
bool chineseLocaleInstalled();

}  // namespace norvel
