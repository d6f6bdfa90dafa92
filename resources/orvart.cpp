// Writes the program icon into the program folder; with --icons, the icon
// theme's sizes of the program and project file icons.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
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

// <theme>/<N>x<N>/apps/orvbuild.png and, the same picture, the icon of
// the project files' type.
static bool writeIcons(const QDir& theme)
{
    bool ok = true;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/").arg(size);
        const QImage icon = Artwork::programIconImage(size);
        for (const QString& path : {folder + QStringLiteral("apps/orvbuild.png"),
                                    folder + QStringLiteral("mimetypes/application-x-orvella-project.png")})
            ok = QDir().mkpath(QFileInfo(theme.filePath(path)).path()) && save(icon, theme.filePath(path)) && ok;
    }
    return ok;
}

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--icons")
        return writeIcons(QDir(QString::fromLocal8Bit(argv[2]))) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvart <program folder>\n       orvart --icons <icon theme folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    return QDir().mkpath(out.path())
                   && save(Artwork::programIconImage(256), out.filePath(QStringLiteral("orvbuild.png")))
               ? 0
               : 1;
}
