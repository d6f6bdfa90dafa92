// Writes what the web page draws with that is not code: the viewer's tool
// bar pictures (drawn by the viewer's own tool), the commands' captions and
// hints for the page's buttons, and the page's icon, the program's own:
//   webparts <parts.js> <icon.txt> <program icon PNG>
// parts.js goes into index.html as a script; icon.txt holds the icon as a
// data: address for the page's <link rel="icon">, so no browser asks the
// server for /favicon.ico.
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

#include "Show.h"
#include "ShowLayout.h"
#include "toolbar_art.h"

using namespace orv;

namespace {

QString pngDataUri(const QImage& img)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QByteArray partsScript()
{
    QJsonArray commands;
    for (int i = 0; i < layout::kButtonCount; ++i) {
        const QImage art(reinterpret_cast<const uchar*>(kToolBarArt[i]), kArtWidth, kArtHeight, kArtWidth * 4,
                         QImage::Format_ARGB32);
        commands.append(QJsonObject{{"name", kCommands[i].name},
                                    {"caption", kCommands[i].caption},
                                    {"hint", kCommands[i].hint},
                                    {"picture", pngDataUri(art)}});
    }
    const QJsonObject out{
        {"commands", commands},
        {"webAddress", Show::webAddressText()},
        {"webLink", QStringLiteral("https://") + Show::webAddressText() + QLatin1Char('/')},
        {"credit", Show::creditText()},
    };
    return "// Generated at build time from the viewer's show core and tool bar art; do not edit.\n"
           "var orvellaParts = "
           + QJsonDocument(out).toJson(QJsonDocument::Compact) + ";\n";
}

bool write(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: webparts <parts.js> <icon.txt> <program icon PNG>\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[3]));
    if (icon.isNull()) {
        std::fprintf(stderr, "webparts: cannot read the program icon %s\n", argv[3]);
        return 1;
    }
    const QImage small = icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!write(QString::fromLocal8Bit(argv[1]), partsScript())
        || !write(QString::fromLocal8Bit(argv[2]), pngDataUri(small).toLatin1())) {
        std::fprintf(stderr, "webparts: cannot write its output\n");
        return 1;
    }
    return 0;
}
