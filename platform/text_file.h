#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace norvel {

// Reads a text file in code page 936 into UTF-8 lines. Lines end at CR LF or a lone LF; the
// line end is not part of the line. A file that begins with the UTF-8 byte-order mark is read as
// UTF-8. Throws Failure naming the file (and the line, for bytes that are not valid text).
std::vector<std::string> readTextLines(const std::filesystem::path& file);

// The one line splitter: lines end at CR LF or a lone LF, without their line end; a last line
// without one counts, an empty text has no lines.
std::vector<std::string> splitLines(const std::string& text);

// The lines of a text file's bytes, read as readTextLines reads a file. Throws Failure naming
// the line for bytes that are not valid text.
std::vector<std::string> decodeTextLines(std::string bytes);

// The lines of a file that a person wrote, in whatever an editor saves: bytes that are valid
// UTF-8 and hold non-ASCII text are read as UTF-8 (with or without a byte-order mark), anything
// else as decodeTextLines reads it.
std::vector<std::string> decodeEditedTextLines(std::string bytes);

// The bytes writeTextLines writes for the lines. Throws Failure when a line cannot be converted.
std::string encodeTextLines(const std::vector<std::string>& lines);

// Writes UTF-8 lines to a file in code page 936, each ended by CR LF. Replace creates or empties
// the file; Append creates a missing one. Throws Failure when a line cannot be converted (nothing
// is written then) or the file cannot be written.
void writeTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                    WriteMode mode);

}  // namespace norvel
