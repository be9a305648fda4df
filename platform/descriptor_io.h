#pragma once

#include <cstddef>
#include <string>

namespace norvel {

// Writes all the bytes, going on after interruptions. Gives 0, or the errno of the write that
// failed.
int writeAll(int fd, const char* data, std::size_t size);

// Reads everything from the descriptor to its end and adds it to bytes, going on after
// interruptions. Gives 0, or the errno of the read that failed.
int readAll(int fd, std::string& bytes);

}  // namespace norvel
