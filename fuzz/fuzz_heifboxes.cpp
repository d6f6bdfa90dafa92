// Any bytes as a HEIF or AVIF file, through the check that refuses a file
// cut short before libheif parses it: no crash, no hang, one of its two
// answers, and answers that hold together: a file it takes still passes
// with one more whole box after it, and one whose first box claims a byte
// more than the file holds is refused.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QString>

#include "MemoryFile.h"
#include "album/HeifFile.h"

namespace {

MemoryFile& file()
{
    static MemoryFile f;
    return f;
}

QString truncationOf(const std::vector<uint8_t>& bytes)
{
    file().hold(bytes.data(), bytes.size());
    return HeifFile::truncation(QString::fromStdString(file().path()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    const QString why = truncationOf(bytes);
    if (!why.isEmpty() && why != QLatin1String("the file is incomplete"))
        std::abort();
    if (why.isEmpty()) {
        std::vector<uint8_t> longer = bytes;
        for (uint8_t b : {0, 0, 0, 8, int('f'), int('r'), int('e'), int('e')})
            longer.push_back(b);
        if (!truncationOf(longer).isEmpty())
            std::abort();
    }
    if (size >= 8) {
        const uint32_t claimed = uint32_t(size) + 1;
        std::vector<uint8_t> cut = bytes;
        cut[0] = uint8_t(claimed >> 24), cut[1] = uint8_t(claimed >> 16), cut[2] = uint8_t(claimed >> 8);
        cut[3] = uint8_t(claimed);
        if (truncationOf(cut).isEmpty())
            std::abort();
    }
    return 0;
}
