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
class TReg;

class TSndMgr : public QObject {
    Q_OBJECT
public:
    // Opens sound output on device 1, or silently on the no-sound device 0.
    TSndMgr(IPrompts& prompts, const TReg& reg, QObject* parent = nullptr);
    ~TSndMgr() override;
    TSndMgr(const TSndMgr&) = delete;
    TSndMgr& operator=(const TSndMgr&) = delete;

    // Output device for previews: 1 after a normal start, 0 on the
    // no-sound device; the dialogs set it to their box's index + 1.
    int Device = 1;
    // The real output devices, device 1 first; device 0 is never listed.
    QStringList DeviceNames;
    // The current preview's stream, 0 when none.
    uint32_t PreviewStream = 0;

    void PlayFile(const QString& path);
    void PlayCDTrack(const QString& path);
    void StopSound();
    void ReportSoundError(const QString& codeName);

    // How a CD track becomes a stream (path, flags → handle, 0 on failure):
    // the audio layer's track stream; tests may put their own here.
    std::function<uint32_t(const QByteArray& path, uint32_t flags)> createTrackStream;

    // The name a failed play's code is reported under, empty when that
    // table stays silent about it.
    static QString FileErrorName(int code);
    static QString TrackErrorName(int code);
    static QString SoundErrorText(const QString& codeName, const QString& supportAddress);

    // Where users report sound errors: a setting with a default.
    static constexpr const char* kDefaultSupportAddress = "orvella-support@quillmont.example";
    QString SupportAddress() const;

private:
    void releasePreview();
    void startPreview(uint32_t stream, QString (*errorName)(int));

    IPrompts& prompts_;
    const TReg& reg_;
    bool outputOpen_ = false;
};
