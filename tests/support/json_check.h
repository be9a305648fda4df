#pragma once

#include <string>

namespace norvel::test {

// True when python3's own JSON parser (python3 -m json.tool) takes the text whole.
bool pythonParsesJson(const std::string& text);

}  // namespace norvel::test
