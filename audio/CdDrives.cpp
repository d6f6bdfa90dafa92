// CD drives, disc images and their track entries.

#include "CdDisc.h"

#include "OrvSound.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvsound {

namespace {

// Case-insensitive extension test: "Disc.CUE" and "disc.cue" both match, and names shorter than
// four characters never do.
bool endsWithCue(const std::string& s)
{
    if (s.size() < 4)
        return false;
    std::string ext = s.substr(s.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".cue";
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDevice(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

} // namespace

// Example: "/dev/sr0" gives "/dev/sr0/"; cdParseTrackPath and orvsound_cd_track_count strip this
// slash again to get the source back.
std::string cdRootOf(const std::string& source)
{
    return source + "/";
}

std::string cdTrackEntry(const std::string& root, int track)
{
    char name[32];
    // Zero-padded to two digits: root "/dev/sr0/" and track 3 give "/dev/sr0/Track 03.cda".
    std::snprintf(name, sizeof name, "Track %02d.cda", track);
    return root + name;
}

bool cdParseTrackPath(const std::string& path, std::string* source, int* track)
{
    // The source is everything before the last slash; a slash at position 0 would leave an empty
    // source.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string name = path.substr(slash + 1);
    // "Track NN.cda", matched without regard to case as a file system of
    // such a disc would.
    if (name.size() < 11)
        return false;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.compare(0, 6, "track ") != 0 || lower.compare(lower.size() - 4, 4, ".cda") != 0)
        return false;
    // The text between "track " and ".cda": "Track 07.cda" (12 characters) gives substr(6, 2) =
    // "07". Up to three digits pass but only 1..99, so "Track 007.cda" is track 7.
    const std::string digits = name.substr(6, name.size() - 10);
    if (digits.empty() || digits.size() > 3)
        return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 99)
        return false;
    *source = path.substr(0, slash);
    *track = n;
    return true;
}

CdIo_t* cdOpenDisc(const std::string& source, bool* image)
{
    *image = false;
    if (!cdioApi())
        return nullptr;
    if (endsWithCue(source)) {
        *image = true;
        if (!isRegularFile(source))
            return nullptr;
        return cdioApi()->cdio_open(source.c_str(), DRIVER_BINCUE);
    }
    *image = false;
    // Only real devices: the device driver would try its ioctls on anything.
    if (!isDevice(source))
        return nullptr;
    CdIo_t* cdio = cdioApi()->cdio_open(source.c_str(), DRIVER_DEVICE);
    // An opened device that reports no valid track count is taken as an empty drive and released
    // here, so callers get null rather than a handle.
    if (cdio && cdioApi()->cdio_get_num_tracks(cdio) == CDIO_INVALID_TRACK) {
        cdioApi()->cdio_destroy(cdio); // a drive without a disc
        return nullptr;
    }
    return cdio;
}

bool cdIsAudioTrack(CdIo_t* cdio, int track)
{
    const track_t first = cdioApi()->cdio_get_first_track_num(cdio);
    const track_t count = cdioApi()->cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return false;
    // Valid numbers run from first to first + count - 1: first 1 and count 12 allow tracks 1 to
    // 12.
    if (track < first || track >= first + count)
        return false;
    return cdioApi()->cdio_get_track_format(cdio, static_cast<track_t>(track)) == TRACK_FORMAT_AUDIO;
}

namespace {

struct Drive {
    std::string description;
    std::string root;
};

// One process-wide instance guarded by lock. Pointers handed to callers point into texts, which
// only grows, so they stay valid; tracks holds such pointers for tracksRoot.
struct Drives {
    std::mutex lock;
    std::set<std::string> texts; // node-based: returned texts stay put
    std::vector<Drive> list;
    bool listed = false;
    std::vector<std::string> images; // added by the user, in order
    std::string imageFolder;
    // The last root whose tracks were listed, and its entries.
    std::string tracksRoot;
    std::vector<const char*> tracks;
};

Drives& drives()
{
    // Allocated and never destroyed, so returned text pointers survive static destruction at exit.
    static Drives* d = new Drives;
    return *d;
}

const char* keep(Drives& D, std::string text)
{
    // A duplicate text returns the node already stored, so repeated queries add nothing new.
    return D.texts.insert(std::move(text)).first->c_str();
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the device only for its inquiry data, vendor and model joined by a blank; with none it
// falls back to "CD drive (device)".
std::string deviceDescription(const std::string& device)
{
    std::string text;
    if (CdIo_t* cdio = cdioApi()->cdio_open(device.c_str(), DRIVER_DEVICE)) {
        cdio_hwinfo_t hw;
        if (cdioApi()->cdio_get_hwinfo(cdio, &hw)) {
            text = hw.psz_vendor;
            if (*hw.psz_model)
                text += (text.empty() ? "" : " ") + std::string(hw.psz_model);
        }
        cdioApi()->cdio_destroy(cdio);
    }
    // Trailing blanks come from the fixed-width inquiry fields.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.empty() ? "CD drive (" + device + ")" : text + " (" + device + ")";
}

// Devices come first, then user-added images in the order added, then the folder's cue sheets
// sorted by path, skipping those already added. Indexes are positions in this list and can shift
// after each rebuild.
void rebuild(Drives& D)
{
    D.list.clear();
    D.listed = true;
    D.tracksRoot.clear();
    // Without libcdio nothing can be read: no drives, no images.
    if (!cdioApi())
        return;
    if (char** devs = cdioApi()->cdio_get_devices(DRIVER_DEVICE)) {
        for (char** p = devs; *p; ++p)
            D.list.push_back({deviceDescription(*p), cdRootOf(*p)});
        cdioApi()->cdio_free_device_list(devs);
    }
    // A copy, so folder entries are merged without entering D.images and vanish when the folder
    // changes.
    std::vector<std::string> images = D.images;
    if (!D.imageFolder.empty()) {
        std::vector<std::string> found;
        if (DIR* dir = ::opendir(D.imageFolder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                // A separator is added only when the folder lacks a trailing slash: "/cds" and
                // "/cds/" both give "/cds/a.cue".
                const std::string path = D.imageFolder + (D.imageFolder.back() == '/' ? "" : "/") + e->d_name;
                if (endsWithCue(path) && isRegularFile(path))
                    found.push_back(path);
            }
            ::closedir(dir);
        }
        std::sort(found.begin(), found.end());
        for (auto& f : found)
            if (std::find(images.begin(), images.end(), f) == images.end())
                images.push_back(f);
    }
    for (const auto& img : images)
        D.list.push_back({baseName(img) + " (disc image)", cdRootOf(img)});
    D.listed = true;
    D.tracksRoot.clear();
}

} // namespace

} // namespace orvsound

using namespace orvsound;

extern "C" {

// Asking for drive 0 re-reads drives and images, so a loop that starts at 0 sees newly attached
// drives; other indexes use the list as it stands.
const char* orvsound_cd_drive_description(uint32_t drive)
{
    Drives& D = drives();
    std::lock_guard<std::mutex> lk(D.lock);
    if (drive == 0 || !D.listed)
        rebuild(D);
    if (drive >= D.list.size()) {
        setError(OS_ERROR_DEVICE);
        return nullptr;
    }
    setError(OS_OK);
    return keep(D, D.list[drive].description);
}

// Never rebuilds once listed, so a root fetched after its description refers to the same list
// entry.
const char* orvsound_cd_drive_root(uint32_t drive)
{
    Drives& D = drives();
    std::lock_guard<std::mutex> lk(D.lock);
    if (!D.listed)
        rebuild(D);
    if (drive >= D.list.size()) {
        setError(OS_ERROR_DEVICE);
        return nullptr;
    }
    setError(OS_OK);
    return keep(D, D.list[drive].root);
}

int orvsound_cd_add_image(const char* cuePath)
{
    if (!cuePath || !*cuePath) {
        setError(OS_ERROR_ILLPARAM);
        return 0;
    }
    const std::string path = cuePath;
    bool image = false;
    // Non-cue paths never reach cdOpenDisc, which would treat them as devices. The image is opened
    // only to prove it readable, then closed before the lock is taken.
    CdIo_t* cdio = endsWithCue(path) ? cdOpenDisc(path, &image) : nullptr;
    if (!cdio) {
        setError(OS_ERROR_FILEOPEN);
        return 0;
    }
    cdioApi()->cdio_destroy(cdio);
    Drives& D = drives();
    std::lock_guard<std::mutex> lk(D.lock);
    if (std::find(D.images.begin(), D.images.end(), path) == D.images.end())
        D.images.push_back(path);
    rebuild(D);
    setError(OS_OK);
    return 1;
}

int orvsound_cd_set_image_folder(const char* folder)
{
    Drives& D = drives();
    std::lock_guard<std::mutex> lk(D.lock);
    D.imageFolder = folder ? folder : "";
    rebuild(D);
    setError(OS_OK);
    return 1;
}

uint32_t orvsound_cd_track_count(const char* root)
{
    Drives& D = drives();
    std::lock_guard<std::mutex> lk(D.lock);
    // Cleared first, so a failed call leaves no entries of an earlier root to be served.
    D.tracks.clear();
    D.tracksRoot.clear();
    std::string r = root ? root : "";
    // The root must be a source plus the trailing slash from cdRootOf; "/" alone or "/dev/sr0"
    // without it are refused.
    if (r.size() < 2 || r.back() != '/') {
        setError(OS_ERROR_ILLPARAM);
        return 0;
    }
    bool image = false;
    CdIo_t* cdio = cdOpenDisc(r.substr(0, r.size() - 1), &image);
    if (!cdio) {
        setError(OS_ERROR_FILEOPEN);
        return 0;
    }
    const track_t first = cdioApi()->cdio_get_first_track_num(cdio);
    const track_t count = cdioApi()->cdio_get_num_tracks(cdio);
    if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK) {
        // Only audio tracks are kept: a disc with data track 1 and audio tracks 2 to 10 yields 9
        // entries, index 0 being "Track 02.cda".
        for (int t = first; t < first + count; ++t)
            if (cdIsAudioTrack(cdio, t))
                D.tracks.push_back(keep(D, cdTrackEntry(r, t)));
    }
    cdioApi()->cdio_destroy(cdio);
    D.tracksRoot = r;
    setError(OS_OK);
    return static_cast<uint32_t>(D.tracks.size());
}

const char* orvsound_cd_track_entry(const char* root, uint32_t index)
{
    if (!root) {
        setError(OS_ERROR_ILLPARAM);
        return nullptr;
    }
    {
        Drives& D = drives();
        std::unique_lock<std::mutex> lk(D.lock);
        // std::mutex is not recursive and orvsound_cd_track_count takes the lock itself, so it is
        // released around that call.
        if (D.tracksRoot != root) {
            lk.unlock();
            orvsound_cd_track_count(root);
            lk.lock();
        }
        // Checked again after relocking: another thread may have listed a different root in
        // between, and then this call fails instead of returning its entries.
        if (D.tracksRoot == root && index < D.tracks.size()) {
            setError(OS_OK);
            return D.tracks[index];
        }
    }
    setError(OS_ERROR_ILLPARAM);
    return nullptr;
}

int orvsound_cd_track_exists(const char* trackPath)
{
    std::string source;
    int track = 0;
    if (!trackPath || !cdParseTrackPath(trackPath, &source, &track)) {
        setError(OS_ERROR_ILLPARAM);
        return 0;
    }
    bool image = false;
    CdIo_t* cdio = cdOpenDisc(source, &image);
    if (!cdio) {
        setError(OS_ERROR_FILEOPEN);
        return 0;
    }
    const bool ok = cdIsAudioTrack(cdio, track);
    cdioApi()->cdio_destroy(cdio);
    setError(ok ? OS_OK : OS_ERROR_FILEOPEN);
    return ok ? 1 : 0;
}

} // extern "C"
