#pragma once
// What a picture decoder's HRESULT means to the person watching the album.
// Plain C++ (no Windows headers), so the host build tests it too.

#include <cstdint>
#include <string>

namespace win {

// Words for hr (an HRESULT of the Windows Imaging Component or of the file
// system), then the code in brackets. systemText: what the system's message
// table says for hr, used for codes not known here; may be empty.
std::string pictureErrorText(uint32_t hr, const std::string& systemText = {});

} // namespace win
