#pragma once
// The text of a Linux viewer's message box as its lines' letter shapes, for
// ScreenBoxes::showsLines (needs the orvpicture library).

#include <QImage>
#include <QString>

#include <vector>

#include "MessageWindow.h"
#include "Text.h"

namespace ViewerBox {

inline std::vector<QImage> lines(const QString& text)
{
    const orv::TextRenderer font;
    std::vector<QImage> out;
    for (const std::string& line : orv::MessageWindow::lines(font, text.toStdString())) {
        SDL_Surface* s = font.render(line, orv::MessageWindow::kTextPx);
        if (!s)
            continue;
        out.push_back(QImage(static_cast<const uchar*>(s->pixels), s->w, s->h, s->pitch, QImage::Format_ARGB32).copy());
        SDL_FreeSurface(s);
    }
    return out;
}

} // namespace ViewerBox
