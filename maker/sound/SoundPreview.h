#pragma once
// The maker's sound module: the output devices the dialogs offer, one
// music preview at a time (a file or a CD track), and the message when a
// preview can't be played.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class IPrompts;
class MakerSettings;

class SoundPreview : public QObject {
    Q_OBJECT
public:
    // Opens sound output on device 1, or silently on the no-sound device 0.
    SoundPreview(IPrompts& prompts, const MakerSettings& reg, QObject* parent = nullptr);
    ~SoundPreview() override;
    SoundPreview(const SoundPreview&) = delete;
    SoundPreview& operator=(const SoundPreview&) = delete;

    // Output device for previews: 1 after a normal start, 0 on the
    // no-sound device; the dialogs set it to their box's index + 1.
    int device = 1;
    // The real output devices, device 1 first; device 0 is never listed.
    QStringList deviceNames;
    // The current preview's stream, 0 when none.
    uint32_t previewStream = 0;

    void playFile(const QString& path);
    void playCdTrack(const QString& path);
    void stopSound();
    void reportSoundError(const QString& codeName);

    // How a CD track becomes a stream (path, flags → handle, 0 on failure):
    // the audio layer's track stream; tests may put their own here.
    std::function<uint32_t(const QByteArray& path, uint32_t flags)> createTrackStream;

    // The name a failed play's code is reported under, empty when that
    // table stays silent about it.
    static QString fileErrorName(int code);
    static QString trackErrorName(int code);
    static QString soundErrorText(const QString& codeName, const QString& supportAddress);

    // Where users report sound errors: a setting with a default.
    static constexpr const char* kDefaultSupportAddress = "orvella-support@quillmont.example";
    QString supportAddress() const;

private:
    void releasePreview();
    void startPreview(uint32_t stream, QString (*errorName)(int));

    IPrompts& prompts_;
    const MakerSettings& reg_;
    bool outputOpen_ = false;
};
