/*
 * Loads the libcdio, cdda and paranoia libraries with dlopen and fills one CdioApi table, looking
 * each function up in whichever of the three handles exports it. cdioApi() keeps the table in a
 * function-local static, so loading runs on the first call only and later calls share the result.
 * If any library or symbol is missing, the table is deleted, all handles are closed and null
 * stands for the whole API.
 */
#include "CdioApi.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>

namespace orvsound {

namespace {

// Tries each soname in order and keeps the first that loads, e.g. .so.19 before .so.18.
void* openFirst(const char* const* names)
{
    for (; *names; ++names)
        if (void* h = ::dlopen(*names, RTLD_NOW | RTLD_LOCAL))
            return h;
    return nullptr;
}

CdioApi* load()
{
    const char* mode = std::getenv("ORVSOUND_CDIO");
    if (mode && !std::strcmp(mode, "none"))
        return nullptr;
    // Sonames of the libcdio releases in current distributions.
    static const char* const cdio[] = {"libcdio.so.19", "libcdio.so.18", nullptr};
    static const char* const cdda[] = {"libcdio_cdda.so.2", nullptr};
    static const char* const paranoia[] = {"libcdio_paranoia.so.2", nullptr};
    void* h[3] = {openFirst(cdio), openFirst(cdda), openFirst(paranoia)};
    auto* api = new CdioApi;
    // find clears complete for any symbol that no handle provides, so one missing function makes
    // the whole load fail.
    bool complete = h[0] && h[1] && h[2];
    auto find = [&](auto& fn, const char* name) {
        for (void* lib : h)
            if (lib && (fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name))))
                return;
        complete = false;
    };
#define ORV_CDIO_FIND(name) find(api->name, #name);
    ORV_CDIO_FIND(cdio_open)
    ORV_CDIO_FIND(cdio_destroy)
    ORV_CDIO_FIND(cdio_get_devices)
    ORV_CDIO_FIND(cdio_free_device_list)
    ORV_CDIO_FIND(cdio_get_hwinfo)
    ORV_CDIO_FIND(cdio_get_first_track_num)
    ORV_CDIO_FIND(cdio_get_num_tracks)
    ORV_CDIO_FIND(cdio_get_track_format)
    ORV_CDIO_FIND(cdio_get_track_lsn)
    ORV_CDIO_FIND(cdio_get_track_last_lsn)
    ORV_CDIO_FIND(cdio_read_audio_sectors)
    ORV_CDIO_FIND(cdio_cddap_identify_cdio)
    ORV_CDIO_FIND(cdio_cddap_open)
    ORV_CDIO_FIND(cdio_cddap_close_no_free_cdio)
    ORV_CDIO_FIND(cdio_paranoia_init)
    ORV_CDIO_FIND(cdio_paranoia_free)
    ORV_CDIO_FIND(cdio_paranoia_modeset)
    ORV_CDIO_FIND(cdio_paranoia_seek)
    ORV_CDIO_FIND(cdio_paranoia_read_limited)
#undef ORV_CDIO_FIND
    if (complete)
        return api;
    delete api;
    for (void* lib : h)
        if (lib)
            ::dlclose(lib);
    return nullptr;
}

} // namespace

const CdioApi* cdioApi()
{
    static const CdioApi* api = load();
    return api;
}

} // namespace orvsound
