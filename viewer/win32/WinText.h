#pragma once
// The viewer's two text sizes in the font the Linux viewer draws with
// (DejaVu Sans, carried in the program's resources), drawn with GDI.

#include <windows.h>

#include <string>

namespace win {

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    HFONT panel() const { return panel_; } // 29 px, the loading and error texts
    HFONT label() const { return label_; } // 11 px, the labels and hints
    bool embedded() const { return memFont_ != nullptr; }

private:
    HANDLE memFont_ = nullptr;
    HFONT panel_ = nullptr, label_ = nullptr;
};

// Text in r: centred on one line and cut at its edges, or from its top
// left corner on, not cut.
void drawText(HDC dc, HFONT font, const std::string& text, const RECT& r, bool centred, COLORREF colour);
SIZE textSize(HDC dc, HFONT font, const std::string& text);
// Height of a line of text of em size px as the Linux viewer measures it:
// its ascent and descent each rounded up, plus one.
int lineHeight(HDC dc, HFONT font, int px);

} // namespace win
