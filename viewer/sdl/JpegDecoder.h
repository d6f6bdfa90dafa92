#pragma once
// The JPEG part of SurfaceDecoder: libjpeg-turbo scaled in the DCT, the rows
// reduced by area averaging as they are decoded, straight into the window's
// format, EXIF orientation applied; a big picture in two halves on two cores.

#include <string>

#include "SurfaceDecoder.h"

namespace orv {

// data: the file's bytes. Bounded by o.limits, stops once o.abandon is set.
// how: why not (error), and how the cores shared the work.
SDL_Surface* decodeJpeg(const std::string& data, Fit fit, Size want, const DecodeOptions& o, DecodedSurface& how);

} // namespace orv
