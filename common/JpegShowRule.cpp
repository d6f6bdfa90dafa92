/*
 * Decides from a JPEG's markers (a JpegShape) and its file size whether every player can show the
 * picture unchanged, and gives fitJpegShowLimits to shrink a size into the same side and pixel
 * limits. jpegShowRefusal checks in a fixed order (file size, sides and pixels, coefficient
 * memory, scan count, coding), and the first check that fails gives the words returned.
 */
#include "JpegShowRule.h"

#include <algorithm>
#include <cmath>

namespace orv {

std::string jpegShowRefusal(const JpegShape& shape, std::uint64_t fileBytes, const JpegShowLimits& limits)
{
    if (fileBytes > limits.maxFileBytes)
        return "the file is too large";
    if (!shape.isJpeg || shape.frame == 0)
        return {}; // damaged before its frame: the decoder says so
    const std::string size = "(" + std::to_string(shape.width) + " x " + std::to_string(shape.height) + ")";
    // The product is taken in 64 bits so 65500 x 65500 cannot overflow int; 9000 x 8000 is
    // 72,000,000 pixels, above 64 << 20 = 67,108,864, and is refused.
    if (shape.width > limits.maxSide || shape.height > limits.maxSide
        || std::uint64_t(shape.width) * std::uint64_t(shape.height) > limits.maxPixels)
        return "the picture " + size + " is too large";
    // Only progressive or multi-scan pictures are checked here, since those keep every coefficient
    // until the last scan.
    if ((shape.progressive || shape.scans > 1) && shape.coefficientBytes > limits.maxCoefficientBytes)
        return "the picture " + size + " is too large: it needs more memory than one picture may take";
    if (shape.scans > limits.maxScans)
        return "the picture has too many scans";
    const bool huffman = shape.frame == 0xc0 || shape.frame == 0xc1 || shape.frame == 0xc2;
    if (!huffman || shape.precision != 8)
        return "the picture is coded in a way not every player reads";
    return {};
}

void fitJpegShowLimits(int& width, int& height, const JpegShowLimits& limits)
{
    // The smallest factor wins: for 131000 x 100 with maxSide 65500, the side factor is 0.5,
    // giving 65500 x 50; the std::max guards keep a zero size from dividing by zero.
    double scale =
        std::min({1.0, double(limits.maxSide) / std::max(1, width), double(limits.maxSide) / std::max(1, height),
                  std::sqrt(double(limits.maxPixels) / std::max(1.0, double(width) * height))});
    if (scale >= 1.0)
        return;
    // Rounded down, so the product stays within the pixels too.
    width = std::max(1, int(std::floor(width * scale)));
    height = std::max(1, int(std::floor(height * scale)));
}

} // namespace orv
