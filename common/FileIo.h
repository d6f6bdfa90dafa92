#pragma once
#include <cstddef>
#include <string>

namespace orv {

enum class ReadResult { Ok, Missing, Failed, TooLarge };

// Reads a whole regular file. A path that names no file (or a folder)
// gives Missing.
ReadResult readFile(const std::string& path, std::string& out);
// The same, but a file larger than limit bytes is not read at all
// (TooLarge), so a huge or sparse file cannot take the memory.
ReadResult readFile(const std::string& path, std::string& out, size_t limit);

// Writes data to a temporary file beside path and renames it over path,
// so a failed write (disk full, no rights) leaves the old file intact.
bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error = nullptr);

bool isRegularFile(const std::string& path);

} // namespace orv
