#pragma once
// Audio CDs behind the C interface: opening a drive or disc image, naming
// its tracks, and the track source that streams read from.

#include "Source.h"

#include "CdioApi.h"

#include <memory>
#include <string>

namespace orvsound {

// A drive's root is its source (device or cue sheet) plus "/".
std::string cdRootOf(const std::string& source);
// "<root>Track NN.cda" for a track number.
std::string cdTrackEntry(const std::string& root, int track);
// Splits a track entry into its source and track number; false when the
// path is no track entry.
bool cdParseTrackPath(const std::string& path, std::string* source, int* track);

// Opens the disc of a source: a cue sheet as an image, anything else as a
// device. Null when there is no disc (or no such image). image tells which.
CdIo_t* cdOpenDisc(const std::string& source, bool* image);
// True when track is an audio track of the open disc.
bool cdIsAudioTrack(CdIo_t* cdio, int track);

// Sets the calling thread's code that orvsound_error() returns.
void setError(int32_t code);

// Source of one audio track entry; null with an OS_ERROR_* code on failure.
std::unique_ptr<Source> openCdTrackSource(const char* trackPath, int32_t* error);

} // namespace orvsound
