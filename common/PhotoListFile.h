#pragma once
// The photo list file (imglist.txt in an album, templist.txt in a preview):
// one entry per line, CR LF after every line, entries used exactly as read.

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Splits at CR, LF or CR LF; a NUL ends the text; a break at the very end
// adds no entry; empty lines inside are entries with an empty name.
std::vector<std::string> parsePhotoList(std::string_view text);
std::string formatPhotoList(const std::vector<std::string>& entries);

// Reads a list file; a missing file gives an empty list.
std::vector<std::string> readPhotoListFile(const std::string& path);
bool writePhotoListFile(const std::string& path, const std::vector<std::string>& entries, std::string* error = nullptr);

} // namespace orv
