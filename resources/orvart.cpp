// Writes the pictures that ship in the program folder: the default
// background, the sample backgrounds and the program icon.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "windows/Artwork.h"

static bool save(const QImage& image, const QString& path)
{
    if (image.save(path, nullptr, 90))
        return true;
    std::fprintf(stderr, "orvart: cannot write %s\n", qPrintable(path));
    return false;
}

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvart <program folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.filePath(QStringLiteral("Backgrounds"))))
        return 1;
    bool ok = save(Artwork::defaultBackground(), out.filePath(QStringLiteral("bg.jpg")));
    for (const Artwork::Picture& p : Artwork::sampleBackgrounds())
        ok = save(p.image, out.filePath(QStringLiteral("Backgrounds/") + p.fileName)) && ok;
    ok = save(Artwork::programIconImage(256), out.filePath(QStringLiteral("orvbuild.png"))) && ok;
    return ok ? 0 : 1;
}
