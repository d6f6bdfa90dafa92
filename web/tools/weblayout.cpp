// Writes the numbers and texts the web player shares with the viewer, read
// off the show core, so the page lays out the screen as the viewer does:
//   weblayout <layout.js> <cases.json>
// layout.js goes into index.html. cases.json holds the core's own answers
// for many screens and photos; the browser test holds the page to them.
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>

#include "Show.h"
#include "ShowLayout.h"
#include "toolbar_art.h"

using namespace orv;

namespace {

bool fail(const char* what)
{
    std::fprintf(stderr,
                 "weblayout: the show core's %s no longer follows the web player's model; "
                 "change web/player.js and web/tools/weblayout.cpp with it\n",
                 what);
    return false;
}

const std::vector<Size> kScreens = {{800, 600},   {1024, 768}, {1920, 1080}, {1080, 1920}, {1366, 768},
                                    {2560, 1080}, {375, 667},  {667, 375},   {333, 777},   {1280, 1024},
                                    {3840, 2160}, {390, 844},  {1917, 1083}, {401, 299},   {100, 100}};

// The page's model of the screen (web/player.js), its numbers read off the
// core; modelHolds() checks that it gives the core's answer on many screens.
struct Model {
    // The photo box: a margin of a part of the width on each side, a height
    // of a ratio of the width, but at least the same part of the height
    // above and below; centred vertically.
    int marginDivisor = 1;
    double ratio = 0;
    // The message panel: at fixed distances from the four edges.
    int panelLeft = 0, panelTop = 0, panelRight = 0, panelBottom = 0;
    // The labels: fixed sizes, at fixed distances from the bottom corners.
    Size escSize, webSize;
    int escLeft = 0, escFromBottom = 0, webFromRight = 0, webFromBottom = 0;
    // The tool bar: centred, at a fixed distance from the bottom.
    int barFromBottom = 0;

    Rect photoBox(Size s) const
    {
        const int margin = s.w / marginDivisor;
        const int width = s.w - 2 * margin;
        const int height = std::min(int(width * ratio), s.h - 2 * (s.h / marginDivisor));
        return {margin, (s.h - height) / 2, width, height};
    }
    Rect panel(Size s) const
    {
        return {panelLeft, panelTop, s.w - panelLeft - panelRight, s.h - panelTop - panelBottom};
    }
    Rect escLabel(Size s) const { return {escLeft, s.h - escFromBottom, escSize.w, escSize.h}; }
    Rect webLabel(Size s) const { return {s.w - webFromRight, s.h - webFromBottom, webSize.w, webSize.h}; }
    Rect toolBar(Size s) const
    {
        return {(s.w - layout::kToolBar.w) / 2, s.h - barFromBottom, layout::kToolBar.w, layout::kToolBar.h};
    }
    Rect button(Size s, int i) const
    {
        const Rect bar = toolBar(s);
        return {bar.x + i * layout::kButton.w, bar.y, layout::kButton.w, layout::kButton.h};
    }
    Rect picture(Size s, int i) const
    {
        const Rect b = button(s, i);
        const Size p = layout::kButtonPicture;
        return {b.x + (b.w - p.w) / 2, b.y + (b.h - p.h) / 2, p.w, p.h};
    }
};

Model readModel()
{
    Model m;
    const Size tall{2000, 4000};
    const Rect box = layout::photoBox(tall);
    if (box.x > 0)
        m.marginDivisor = tall.w / box.x;
    if (box.w > 0)
        m.ratio = double(box.h) / double(box.w);
    const Size s{800, 600};
    const Rect p = layout::messagePanel(s), e = layout::escLabel(s), w = layout::webLabel(s);
    m.panelLeft = p.x, m.panelTop = p.y, m.panelRight = s.w - p.x - p.w, m.panelBottom = s.h - p.y - p.h;
    m.escSize = {e.w, e.h}, m.escLeft = e.x, m.escFromBottom = s.h - e.y;
    m.webSize = {w.w, w.h}, m.webFromRight = s.w - w.x, m.webFromBottom = s.h - w.y;
    m.barFromBottom = s.h - layout::toolBar(s).y;
    return m;
}

bool modelHolds(const Model& m)
{
    for (const Size& s : kScreens) {
        if (m.photoBox(s) != layout::photoBox(s))
            return fail("photo box");
        if (m.panel(s) != layout::messagePanel(s))
            return fail("message panel");
        if (m.escLabel(s) != layout::escLabel(s) || m.webLabel(s) != layout::webLabel(s))
            return fail("labels");
        if (m.toolBar(s) != layout::toolBar(s))
            return fail("tool bar");
        for (int i = 0; i < layout::kButtonCount; ++i)
            if (m.button(s, i) != layout::toolButton(s, i) || m.picture(s, i) != layout::buttonPicture(s, i))
                return fail("tool bar buttons");
    }
    if (kArtWidth != layout::kButtonPicture.w || kArtHeight != layout::kButtonPicture.h)
        return fail("tool bar pictures");
    return true;
}

QJsonObject rect(const Rect& r)
{
    return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
}

QString pngDataUri(const uint32_t* argb)
{
    const QImage img(reinterpret_cast<const uchar*>(argb), kArtWidth, kArtHeight, kArtWidth * 4, QImage::Format_ARGB32);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QByteArray layoutScript(const Model& m)
{
    QJsonArray commands;
    const char* names[layout::kButtonCount] = {"pause", "play", "back", "forward", "exit"};
    for (int i = 0; i < layout::kButtonCount; ++i)
        commands.append(QJsonObject{{"name", names[i]},
                                    {"caption", kCommands[i].caption},
                                    {"hint", kCommands[i].hint},
                                    {"picture", pngDataUri(kToolBarArt[i])}});
    const QJsonObject out{
        {"startInterval", Show::kStartInterval},
        {"labelPx", layout::kLabelTextPx},
        {"panelPx", layout::kPanelTextPx},
        {"photoBox", QJsonObject{{"marginDivisor", m.marginDivisor}, {"ratio", m.ratio}}},
        {"panel",
         QJsonObject{{"left", m.panelLeft}, {"top", m.panelTop}, {"right", m.panelRight}, {"bottom", m.panelBottom}}},
        {"escapeLabel",
         QJsonObject{{"left", m.escLeft}, {"fromBottom", m.escFromBottom}, {"w", m.escSize.w}, {"h", m.escSize.h}}},
        {"webLabel",
         QJsonObject{
             {"fromRight", m.webFromRight}, {"fromBottom", m.webFromBottom}, {"w", m.webSize.w}, {"h", m.webSize.h}}},
        {"toolBar", QJsonObject{{"w", layout::kToolBar.w}, {"h", layout::kToolBar.h}, {"fromBottom", m.barFromBottom}}},
        {"button", QJsonObject{{"w", layout::kButton.w}, {"h", layout::kButton.h}}},
        {"picture", QJsonObject{{"w", layout::kButtonPicture.w}, {"h", layout::kButtonPicture.h}}},
        {"texts", QJsonObject{{"loading", Show::loadingText()},
                              {"pleaseWait", Show::pleaseWaitText()},
                              {"incorrect", Show::incorrectText()},
                              {"escape", Show::escapeLabelText()},
                              {"webAddress", Show::webAddressText()},
                              {"credit", Show::creditText()}}},
        {"commands", commands},
    };
    return "// Generated at build time from the viewer's show core; do not edit.\n"
           "var orvellaLayout = "
           + QJsonDocument(out).toJson(QJsonDocument::Compact) + ";\n";
}

// The core's own answers, for the test.
QByteArray cases()
{
    QJsonArray screens;
    for (const Size& s : kScreens) {
        QJsonArray buttons, pictures;
        for (int i = 0; i < layout::kButtonCount; ++i) {
            buttons.append(rect(layout::toolButton(s, i)));
            pictures.append(rect(layout::buttonPicture(s, i)));
        }
        screens.append(QJsonObject{{"w", s.w},
                                   {"h", s.h},
                                   {"photoBox", rect(layout::photoBox(s))},
                                   {"toolBar", rect(layout::toolBar(s))},
                                   {"buttons", buttons},
                                   {"pictures", pictures},
                                   {"panel", rect(layout::messagePanel(s))},
                                   {"escapeLabel", rect(layout::escLabel(s))},
                                   {"webLabel", rect(layout::webLabel(s))}});
    }
    QJsonArray fits;
    const std::vector<Size> photos = {{400, 300},   {3000, 2000}, {1000, 2000}, {922, 691},   {923, 691},
                                      {3000, 1000}, {300, 400},   {4000, 3000}, {600, 1800},  {1, 10000},
                                      {10000, 1},   {200, 150},   {1729, 1297}, {5000, 5000}, {0, 10}};
    const std::vector<Size> boxes = {{922, 691}, {720, 540}, {1728, 972}, {972, 729}, {1, 1}};
    for (const Size& b : boxes)
        for (const Size& p : photos)
            fits.append(QJsonObject{
                {"photo", QJsonArray{p.w, p.h}}, {"box", QJsonArray{b.w, b.h}}, {"fit", rect(layout::fitPhoto(p, b))}});
    return QJsonDocument(QJsonObject{{"screens", screens}, {"fits", fits}}).toJson(QJsonDocument::Indented);
}

bool write(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: weblayout <layout.js> <cases.json>\n");
        return 2;
    }
    const Model model = readModel();
    if (!modelHolds(model))
        return 1;
    if (!write(QString::fromLocal8Bit(argv[1]), layoutScript(model))
        || !write(QString::fromLocal8Bit(argv[2]), cases())) {
        std::fprintf(stderr, "weblayout: cannot write its output\n");
        return 1;
    }
    return 0;
}
