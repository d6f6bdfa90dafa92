#pragma once
// Text at the edge of the Win32 layer. The album's files are single-byte
// text in the system code page, so the show keeps paths in that code page
// and the layer turns them into the wide form the system calls take.

#include <string>

namespace win {

std::wstring widen(const std::string& s);
// In the system code page; a name the code page cannot hold comes back
// through its short (8.3) form where the volume has one.
std::string narrowPath(const std::wstring& s);
std::string narrow(const std::wstring& s);
// Folder of the running program file, with a trailing backslash.
std::string programFolder();

} // namespace win
