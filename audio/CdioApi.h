#pragma once
// libcdio and its paranoia libraries, loaded when first needed. A recipient
// of an album has no CD drive to read from and usually no libcdio; there the
// audio layer simply sees no drives.

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

namespace orvsound {

struct CdioApi {
#define ORV_CDIO_FN(name) decltype(&::name) name = nullptr;
    ORV_CDIO_FN(cdio_open)
    ORV_CDIO_FN(cdio_destroy)
    ORV_CDIO_FN(cdio_get_devices)
    ORV_CDIO_FN(cdio_free_device_list)
    ORV_CDIO_FN(cdio_get_hwinfo)
    ORV_CDIO_FN(cdio_get_first_track_num)
    ORV_CDIO_FN(cdio_get_num_tracks)
    ORV_CDIO_FN(cdio_get_track_format)
    ORV_CDIO_FN(cdio_get_track_lsn)
    ORV_CDIO_FN(cdio_get_track_last_lsn)
    ORV_CDIO_FN(cdio_read_audio_sectors)
    ORV_CDIO_FN(cdio_cddap_identify_cdio)
    ORV_CDIO_FN(cdio_cddap_open)
    ORV_CDIO_FN(cdio_cddap_close_no_free_cdio)
    ORV_CDIO_FN(cdio_paranoia_init)
    ORV_CDIO_FN(cdio_paranoia_free)
    ORV_CDIO_FN(cdio_paranoia_modeset)
    ORV_CDIO_FN(cdio_paranoia_seek)
    ORV_CDIO_FN(cdio_paranoia_read_limited)
#undef ORV_CDIO_FN
};

// The loaded functions, or null when libcdio (or its paranoia part) is not
// installed. Loaded once per process. ORVSOUND_CDIO=none pretends it is
// absent (tests of a recipient's machine).
const CdioApi* cdioApi();

} // namespace orvsound
