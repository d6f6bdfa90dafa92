#pragma once
// Orvella's audio layer: output devices, file streams (WAV, MP3),
// decode streams, and audio CD tracks. A small C interface so the viewer
// and the maker (and an album copied anywhere) bind to one shared library.
//
// Handles are unsigned 32-bit values, 0 meaning none or failure; byte
// counts and positions are 64-bit. Every call sets the error code that
// orvsound_error() returns (OS_OK after success); the code is kept per
// calling thread. Calls may come from any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORVSOUND_API __attribute__((visibility("default")))
#else
#define ORVSOUND_API
#endif

typedef uint32_t OrvHandle;

// Error codes; the numbers are part of the interface (the gaps are codes
// this layer never reports).
enum {
    OS_OK = 0,
    OS_ERROR_MEM = 1,
    OS_ERROR_FILEOPEN = 2,
    OS_ERROR_DRIVER = 3,
    OS_ERROR_HANDLE = 5,
    OS_ERROR_FORMAT = 6,
    OS_ERROR_POSITION = 7,
    OS_ERROR_INIT = 8,
    OS_ERROR_ALREADY = 14,
    OS_ERROR_ILLPARAM = 20,
    OS_ERROR_DEVICE = 23,
    OS_ERROR_NOPLAY = 24,
    OS_ERROR_NOTAVAIL = 37,
    OS_ERROR_DECODE = 38,
    OS_ERROR_FILEFORM = 41,
    OS_ERROR_ENDED = 45
};

// Stream flags.
enum {
    OS_STREAM_AUTOFREE = 0x40000, // the stream frees itself when playback ends
    OS_STREAM_DECODE = 0x200000   // nothing is played; data is pulled with orvsound_get_data
};

// is_active results.
enum { OS_ACTIVE_STOPPED = 0, OS_ACTIVE_PLAYING = 1, OS_ACTIVE_STALLED = 2, OS_ACTIVE_PAUSED = 3 };

// Description of output device n (0 = the no-sound device, 1 = the first
// real device, ...); NULL past the last device. The text stays valid until
// orvsound_free().
ORVSOUND_API const char* orvsound_device_description(uint32_t device);
// Opens output on a device at a sample rate. Nonzero on success. Device 0
// is the no-sound device: it always opens and consumes streams at their
// real rate, so positions advance. Device -1 means device 1; freq 0 means
// 44100 Hz. One output at a time: a second init fails with OS_ERROR_ALREADY.
ORVSOUND_API int orvsound_init(int32_t device, uint32_t freq);
// Releases the output and every stream.
ORVSOUND_API int orvsound_free(void);
// Selects the device later calls use. Nonzero on success; only the
// initialised device can be selected (others: OS_ERROR_INIT).
ORVSOUND_API int orvsound_set_device(uint32_t device);

// Stream from a WAV or MP3 file (length 0: the whole file). 0 on failure:
// OS_ERROR_FILEOPEN (cannot be read), OS_ERROR_FILEFORM (not a sound file),
// OS_ERROR_FORMAT (a sample layout the output cannot take). in_memory:
// path points at the file's bytes, offset into them, length bytes long;
// they are copied, so the caller may free them at once.
ORVSOUND_API OrvHandle orvsound_stream_create_file(int in_memory, const char* path, uint64_t offset, uint64_t length,
                                                   uint32_t flags);
ORVSOUND_API int orvsound_stream_free(OrvHandle handle);

// Starts or resumes playback; restart nonzero plays from the beginning.
// Without restart a stream that has played to its end stays ended (nothing
// is repeated) and the call succeeds. Decode streams cannot be played
// (OS_ERROR_DECODE). Pause of a stream that is not playing fails with
// OS_ERROR_NOPLAY (already paused: OS_ERROR_ALREADY). Stop keeps the position; stopping an
// OS_STREAM_AUTOFREE stream frees it.
ORVSOUND_API int orvsound_play(OrvHandle handle, int restart);
ORVSOUND_API int orvsound_pause(OrvHandle handle);
ORVSOUND_API int orvsound_stop(OrvHandle handle);
ORVSOUND_API int32_t orvsound_error(void);

// Decode streams (and playing streams): sizes in bytes of the stream's
// output format (16-bit signed little-endian PCM at the source's rate and
// channel count; CD tracks: stereo 44100 Hz, 176400 bytes per second).
// length: -1 with OS_ERROR_NOTAVAIL when the source cannot tell.
// position: bytes handed out (decode streams) or heard (played streams).
// is_active of a decode stream turns to OS_ACTIVE_STOPPED as soon as its
// last byte has been handed out.
ORVSOUND_API uint64_t orvsound_length(OrvHandle handle);
ORVSOUND_API double orvsound_bytes_to_seconds(OrvHandle handle, uint64_t bytes);
ORVSOUND_API uint32_t orvsound_is_active(OrvHandle handle);
// Places up to length bytes in buffer; the count placed, or -1 (0xFFFFFFFF)
// with an error code (OS_ERROR_ENDED when no data is left). Whole sample
// frames only; played streams give OS_ERROR_NOTAVAIL.
ORVSOUND_API uint32_t orvsound_get_data(OrvHandle handle, void* buffer, uint32_t length);
ORVSOUND_API uint64_t orvsound_position(OrvHandle handle);

// Decoders: a WAV or MP3 file turned into samples for use elsewhere (the
// sound track of a video). They need no output: they work before
// orvsound_init, outlive orvsound_free, and have handles of their own.
// One decoder is used by one thread at a time.
//
// Opens a file; 0 on failure with OS_ERROR_FILEOPEN or OS_ERROR_FILEFORM.
ORVSOUND_API OrvHandle orvsound_decoder_open(const char* path);
// The file's sample rate and channel count, and its length in sample
// frames (-1 when the file cannot tell before it is decoded). Any pointer
// may be NULL.
ORVSOUND_API int orvsound_decoder_format(OrvHandle decoder, uint32_t* rate, uint32_t* channels, int64_t* frames);
// Up to count frames as interleaved floats in [-1, 1]: the frames placed,
// 0 at the end, -1 on an error (OS_ERROR_FILEOPEN when the file cannot be
// read any more).
ORVSOUND_API int64_t orvsound_decoder_read(OrvHandle decoder, float* out, int64_t count);
// Back to the first frame, for music that loops.
ORVSOUND_API int orvsound_decoder_rewind(OrvHandle decoder);
ORVSOUND_API int orvsound_decoder_close(OrvHandle decoder);

// Audio CDs. The drives are the system's CD drives, then disc images: cue
// sheets (BINARY data, samples little-endian as on a CD) that were added
// or lie in the image folder. A drive's root is its device or cue path
// followed by "/"; its audio tracks are the entries "<root>Track NN.cda",
// NN being the disc's own track number in two digits.
//
// Description of CD drive n (0, 1, ...); NULL past the last drive. Asking
// for drive 0 reads the system's drives and the image folder afresh.
// Texts stay valid until the process ends.
ORVSOUND_API const char* orvsound_cd_drive_description(uint32_t drive);
// Root of CD drive n ("/dev/sr0/", "/music/disc.cue/"); NULL past the last.
ORVSOUND_API const char* orvsound_cd_drive_root(uint32_t drive);
// Lists a cue sheet as a drive from now on. Nonzero when it opens as a disc
// (OS_ERROR_FILEOPEN otherwise); adding it twice lists it once.
ORVSOUND_API int orvsound_cd_add_image(const char* cuePath);
// Folder whose cue sheets are listed as drives (NULL or "": none).
ORVSOUND_API int orvsound_cd_set_image_folder(const char* folder);
// Audio tracks of the disc under a drive root: the count (0 when there is
// no disc or no audio track), then entry i as a full track path; NULL past
// the last. Entries stay valid until the process ends.
ORVSOUND_API uint32_t orvsound_cd_track_count(const char* root);
ORVSOUND_API const char* orvsound_cd_track_entry(const char* root, uint32_t index);
// Nonzero when the track entry names an audio track of a disc that is there
// now; a removed disc or image makes its entries stop existing.
ORVSOUND_API int orvsound_cd_track_exists(const char* trackPath);
// Stream of a CD track entry: 16-bit stereo 44100 Hz. flags as for files,
// e.g. OS_STREAM_AUTOFREE to play it once, OS_STREAM_DECODE to pull its
// data. 0 on failure: OS_ERROR_FILEOPEN (no such track or no disc),
// OS_ERROR_INIT (no output).
ORVSOUND_API OrvHandle orvsound_cd_stream_create(const char* trackPath, uint32_t flags);

#ifdef __cplusplus
}
#endif
