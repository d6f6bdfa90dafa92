/*
 * Wraps the audio layer for the maker's previews. The constructor lists the output devices and
 * opens output. Each play first frees the earlier stream and then plays the new one on the chosen
 * device. A failed play is reported through the prompts only when its error code is named in the
 * table for that kind of source. The destructor frees the last preview before closing output.
 */
#include "sound/SoundPreview.h"

#include "audio/OrvSound.h"
#include "platform/MakerSettings.h"
#include "platform/Prompts.h"
#include "project/NativePath.h"

#include <iterator>

namespace {

struct NamedCode {
    int code;
    const char* name;
};

// Tested in this order; the first match decides. A file preview reports
// only the first two: the rest would only repeat what its own open step
// already knew.
constexpr NamedCode kTrackTable[] = {
    {OS_ERROR_HANDLE, "OS_ERROR_HANDLE"},     {OS_ERROR_DECODE, "OS_ERROR_DECODE"},
    {OS_ERROR_FILEOPEN, "OS_ERROR_FILEOPEN"}, {OS_ERROR_FILEFORM, "OS_ERROR_FILEFORM"},
    {OS_ERROR_DEVICE, "OS_ERROR_DEVICE"},     {OS_ERROR_ALREADY, "OS_ERROR_ALREADY"},
    {OS_ERROR_ILLPARAM, "OS_ERROR_ILLPARAM"}, {OS_ERROR_NOTAVAIL, "OS_ERROR_NOTAVAIL"},
    {OS_ERROR_FORMAT, "OS_ERROR_FORMAT"},     {OS_ERROR_MEM, "OS_ERROR_MEM"},
    {OS_ERROR_INIT, "OS_ERROR_INIT"},
};
// For a file preview only the first two entries count, OS_ERROR_HANDLE and OS_ERROR_DECODE.
constexpr int kFileTableSize = 2;

QString lookUp(int code, int entries)
{
    // Scans the first entries in order; a code outside them gives an empty name, and the failure
    // then stays silent.
    for (int i = 0; i < entries; ++i)
        if (kTrackTable[i].code == code)
            return QString::fromLatin1(kTrackTable[i].name);
    return QString();
}

} // namespace

SoundPreview::SoundPreview(IPrompts& prompts, const MakerSettings& reg, QObject* parent)
    : QObject(parent), prompts_(prompts), reg_(reg)
{
    device = 1;
    for (uint32_t n = 0;; ++n) {
        const char* description = orvsound_device_description(n);
        if (!description)
            break;
        // Device 0 is left out, and so is any device with an empty description.
        if (n != 0 && *description)
            deviceNames << QString::fromUtf8(description);
    }
    // If device 1 cannot be opened, output falls back to device 0 at the same 44100 rate, and
    // previews go there.
    if (orvsound_init(1, 44100)) {
        device = 1;
    } else {
        orvsound_init(0, 44100);
        device = 0;
    }
    outputOpen_ = true;
    previewStream = 0;
    createTrackStream = [](const QByteArray& path, uint32_t flags) {
        return orvsound_cd_stream_create(path.constData(), flags);
    };
}

SoundPreview::~SoundPreview()
{
    deviceNames.clear();
    releasePreview();
    if (outputOpen_)
        orvsound_free();
}

void SoundPreview::releasePreview()
{
    if (previewStream == 0)
        return;
    // A track preview that ended has freed itself; freeing its old number
    // again fails harmlessly, since numbers are never handed out twice.
    orvsound_stream_free(previewStream);
    previewStream = 0;
}

void SoundPreview::startPreview(uint32_t stream, QString (*errorName)(int))
{
    previewStream = stream;
    // The device is set again on every play, so a device chosen in a dialog since the last preview
    // takes effect.
    orvsound_set_device(uint32_t(device));
    if (orvsound_play(previewStream, 0))
        return;
    // Each kind of source passes its own lookup, so the same code can be reported for a CD track
    // and stay silent for a file.
    const QString name = errorName(orvsound_error());
    if (!name.isEmpty())
        reportSoundError(name);
}

void SoundPreview::playFile(const QString& path)
{
    releasePreview();
    const QByteArray file = NativePath::encode(path);
    startPreview(orvsound_stream_create_file(0, file.constData(), 0, 0, 0), &SoundPreview::fileErrorName);
}

void SoundPreview::playCdTrack(const QString& path)
{
    releasePreview();
    // Without a stream maker the handle is 0, and it goes to startPreview like any other.
    // Auto-free lets a track that has ended release itself.
    const uint32_t stream = createTrackStream ? createTrackStream(NativePath::encode(path), OS_STREAM_AUTOFREE) : 0;
    startPreview(stream, &SoundPreview::trackErrorName);
}

void SoundPreview::stopSound()
{
    if (previewStream == 0)
        return;
    orvsound_stop(previewStream);
    releasePreview();
}

QString SoundPreview::fileErrorName(int code)
{
    return lookUp(code, kFileTableSize);
}

QString SoundPreview::trackErrorName(int code)
{
    return lookUp(code, int(std::size(kTrackTable)));
}

QString SoundPreview::soundErrorText(const QString& codeName, const QString& supportAddress)
{
    return QStringLiteral("There was an error with the sound file. Error Code: ") + codeName
           + QStringLiteral(" \r\nPlease report this error to Quillmont via email: ") + supportAddress;
}

QString SoundPreview::supportAddress() const
{
    const QString address = reg_.readSetting(QStringLiteral("Settings"), QStringLiteral("SupportEmail"),
                                             QString::fromLatin1(kDefaultSupportAddress));
    // A setting that is blank or holds only spaces falls back to the built-in address.
    return address.trimmed().isEmpty() ? QString::fromLatin1(kDefaultSupportAddress) : address;
}

void SoundPreview::reportSoundError(const QString& codeName)
{
    prompts_.message(nullptr, QStringLiteral("Sound Error"), soundErrorText(codeName, supportAddress()), MsgIcon::Error,
                     MsgButtons::Ok);
}
