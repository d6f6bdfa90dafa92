/*
 * Converts between the system ANSI code page and UTF-16 for the Win32 layer, and finds the
 * program's folder in that code page. Each conversion measures the length with a first call and
 * converts with a second; narrowPath falls back to the short path when the code page cannot hold a
 * name.
 */
#include "Strings.h"

#include <windows.h>

#include <vector>

namespace win {

std::wstring widen(const std::string& s)
{
    if (s.empty())
        return {};
    // With an explicit length no terminator is counted, so the string holds exactly the converted
    // text.
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

static std::string toAcp(const std::wstring& s, bool* lossy)
{
    if (s.empty())
        return {};
    BOOL usedDefault = FALSE;
    // usedDefault reports whether any character had no code-page equivalent and was replaced.
    const int n = WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0, nullptr, &usedDefault);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), out.data(), n, nullptr, &usedDefault);
    if (lossy)
        *lossy = usedDefault != FALSE;
    return out;
}

std::string narrow(const std::wstring& s)
{
    return toAcp(s, nullptr);
}

std::string narrowPath(const std::wstring& s)
{
    bool lossy = false;
    std::string out = toAcp(s, &lossy);
    if (!lossy)
        return out;
    // The short form often holds only code-page characters; if the system gives none, the lossy
    // text is returned.
    const DWORD n = GetShortPathNameW(s.c_str(), nullptr, 0);
    if (n == 0)
        return out;
    std::wstring shortPath(n, L'\0');
    const DWORD got = GetShortPathNameW(s.c_str(), shortPath.data(), n);
    // got >= n means the path changed between the two calls, so the lossy text is kept.
    if (got == 0 || got >= n)
        return out;
    shortPath.resize(got);
    return toAcp(shortPath, nullptr);
}

std::string programFolder()
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        // A result equal to the buffer size means truncation, so the buffer doubles: 260, then
        // 520, and so on.
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            const size_t slash = path.find_last_of(L"\\/");
            // Keeps the trailing separator; a path without one becomes empty.
            path.resize(slash == std::wstring::npos ? 0 : slash + 1);
            return narrowPath(path);
        }
        buf.resize(buf.size() * 2);
    }
}

} // namespace win
