#pragma once
#include <string>

namespace orv {

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole regular file. A path that names no file (or a folder)
// gives Missing.
ReadResult readFile(const std::string& path, std::string& out);

// Writes data to a temporary file beside path and renames it over path,
// so a failed write (disk full, no rights) leaves the old file intact.
bool writeFileAtomic(const std::string& path, const std::string& data,
                     std::string* error = nullptr);

bool isRegularFile(const std::string& path);

} // namespace orv
