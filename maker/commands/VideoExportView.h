#pragma once
// The video export's progress window as the album commands see it: it hears
// how far the export is and answers whether Cancel was pressed, and at the
// end says how it went.

#include "video/VideoExporter.h"

class IVideoExportView : public VideoExportListener {
public:
    virtual void begin(const QString& outputPath) = 0;
    virtual void end(const VideoExportResult& result) = 0;
};
