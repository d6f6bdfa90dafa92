// Any bytes as a photo, through the maker's look at its headers: the kind
// told by the content, a JPEG's colours (components, subsampling, an ICC
// profile in pieces) and whether the players show it as it is. No crash,
// no hang, and answers that hold together: the kind inspect tells is the
// one the first bytes tell, a picture taken has a size within the limit,
// and one the players show as it is lies within the players' one rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include "MemoryFile.h"
#include "album/PictureReader.h"
#include "common/JpegShowRule.h"

namespace {

// What was told, for the one who reads the finding.
[[noreturn]] void broken(const char* rule, const PictureHeader& h)
{
    std::fprintf(stderr, "%s: format %s, size %dx%d, refusal \"%s\", players show as is %d\n", rule,
                 PictureReader::formatName(h.format), h.size.width(), h.size.height(), qPrintable(h.refusal),
                 int(h.playersShowAsIs));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's picture readers are plugins, found through the application;
    // their complaints about damaged files would only slow the run.
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false\nqt.gui.icc=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    file.hold(data, size);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const PictureFormat sniffed = PictureReader::formatOf(bytes.left(64));
    const PictureHeader h = PictureReader::inspect(QString::fromStdString(file.path()));
    if (size == 0) {
        if (h.refusal.isEmpty() || h.format != PictureFormat::None)
            broken("an empty file taken", h);
        return 0;
    }
    if (h.format != sniffed)
        broken("another kind than the first bytes say", h);
    if (h.format == PictureFormat::None && h.refusal.isEmpty())
        broken("no picture taken", h);
    if (h.refusal.isEmpty()
        && (h.size.isEmpty() || qint64(h.size.width()) * h.size.height() * 4 > PictureReader::kMaxDecodedBytes))
        broken("taken without a size within the limit", h);
    if (h.playersShowAsIs) {
        if (!h.refusal.isEmpty() || (h.format != PictureFormat::Jpeg && h.format != PictureFormat::Bitmap))
            broken("shown as is, but refused or of another kind", h);
        if (h.format == PictureFormat::Jpeg && !orv::jpegShowRefusal(orv::jpegShape(data, size), size).empty())
            broken("shown as is beyond the players' rule", h);
    }
    return 0;
}
