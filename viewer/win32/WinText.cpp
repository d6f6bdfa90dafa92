/*
 * Builds the two fonts the viewer draws with, from a font embedded as a program resource when it
 * loads and from a system face otherwise. It also gives GDI helpers that draw one line of text,
 * measure its width and find a line's height from the font's own tables. Fonts owns both font
 * handles and the added private font, and frees them together. Each helper selects the font into
 * the given DC and puts the previous object back before returning.
 */
#include "WinText.h"

#include "Strings.h"

#include <cmath>

namespace win {

namespace {
constexpr int kFontResource = 101;

HFONT makeFont(int pixels, const wchar_t* face)
{
    // A negative height is the em size, the scale the Linux viewer's text
    // uses, so both draw the same glyph sizes.
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}
} // namespace

Fonts::Fonts()
{
    if (HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(kFontResource), MAKEINTRESOURCEW(10) /* RT_RCDATA */)) {
        HGLOBAL data = LoadResource(nullptr, res);
        const DWORD size = SizeofResource(nullptr, res);
        DWORD count = 0;
        // The font is added for this process only; count receives how many fonts it held.
        if (data && size)
            memFont_ = AddFontMemResourceEx(LockResource(data), size, nullptr, &count);
    }
    // The face name must match the embedded font. When that font was not added, a system face is
    // used.
    const wchar_t* face = memFont_ ? L"DejaVu Sans" : L"Tahoma";
    // The pixel heights of panel and label text; Viewer::textSize tells the two apart by the
    // panel's size.
    panel_ = makeFont(29, face);
    label_ = makeFont(11, face);
}

Fonts::~Fonts()
{
    DeleteObject(panel_);
    DeleteObject(label_);
    if (memFont_)
        RemoveFontMemResourceEx(memFont_);
}

void drawText(HDC dc, HFONT font, const std::string& text, const RECT& r, bool centred, COLORREF colour)
{
    const std::wstring w = widen(text);
    HGDIOBJ old = SelectObject(dc, font);
    // With a transparent background, only the glyphs change the frame's pixels.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT box = r;
    DrawTextW(dc, w.c_str(), int(w.size()), &box,
              DT_SINGLELINE | DT_NOPREFIX | (centred ? DT_CENTER | DT_VCENTER : DT_LEFT | DT_TOP | DT_NOCLIP));
    SelectObject(dc, old);
}

SIZE textSize(HDC dc, HFONT font, const std::string& text)
{
    const std::wstring w = widen(text);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &s);
    SelectObject(dc, old);
    return s;
}

int lineHeight(HDC dc, HFONT font, int px)
{
    // From the font's own tables: unitsPerEm in 'head', ascender and
    // descender in 'hhea' (big-endian).
    HGDIOBJ old = SelectObject(dc, font);
    unsigned char head[20] = {}, hhea[8] = {};
    const bool ok = GetFontData(dc, 0x64616568 /* 'head' */, 0, head, sizeof head) == sizeof head
                    && GetFontData(dc, 0x61656868 /* 'hhea' */, 0, hhea, sizeof hhea) == sizeof hhea;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    // unitsPerEm is the big-endian word at offset 18 of head. When either table cannot be read or
    // that value is 0, GDI's cell height plus one is used.
    const int em = head[18] << 8 | head[19];
    if (!ok || em == 0)
        return tm.tmHeight + 1;
    const int ascent = int16_t(hhea[4] << 8 | hhea[5]), descent = int16_t(hhea[6] << 8 | hhea[7]);
    const double scale = double(px) / em;
    // Ascent and the negated descender are each scaled by px / em and rounded up. With px 29 and
    // em 2048, an ascent of 1901 and a descent of -483 give ceil(26.92) + ceil(6.84) + 1 = 27 + 7
    // + 1 = 35.
    return int(std::ceil(ascent * scale)) + int(std::ceil(-descent * scale)) + 1;
}

} // namespace win
