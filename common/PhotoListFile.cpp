/*
 * Reads and writes a photo list as text. Parsing cuts the text at its first NUL and splits it into
 * lines with splitLines; formatting puts CR LF after each entry.
 */
#include "PhotoListFile.h"
#include "FileIo.h"
#include "IniFile.h"

#include <cstring>

namespace orv {

std::vector<std::string> parsePhotoList(std::string_view text)
{
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> entries;
    for (std::string_view line : splitLines(text))
        entries.emplace_back(line);
    return entries;
}

std::string formatPhotoList(const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries) {
        out += e;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> readPhotoListFile(const std::string& path)
{
    std::string text;
    // Any read result other than Ok, not only a missing file, gives an empty list.
    if (readFile(path, text) != ReadResult::Ok)
        return {};
    return parsePhotoList(text);
}

bool writePhotoListFile(const std::string& path, const std::vector<std::string>& entries, std::string* error)
{
    return writeFileAtomic(path, formatPhotoList(entries), error);
}

} // namespace orv
