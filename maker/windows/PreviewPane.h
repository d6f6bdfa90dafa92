#pragma once
// The maker's preview: the background, stretched or tiled, with the
// selected photo fitted into the box the album shows it in. Pictures are
// read off the window thread; the newest request wins.

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "windows/PictureLoader.h"

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    // backgroundShown or backgroundFailed tells the outcome; a background
    // that can't be shown leaves the one shown before.
    void showBackground(const QString& path, bool tiled);
    const QImage& backgroundImage() const { return background_; }
    bool backgroundTiled() const { return tiled_; }

    // photoShown or photoFailed tells the outcome; a photo that can't be
    // shown is replaced by the reason, in words (showProblem).
    void showPhoto(const QString& path);
    void clearPhoto();
    // Instead of a photo, why the one at path cannot be shown.
    void showProblem(const QString& path, const QString& why);
    // The words shown instead of a photo; empty when none.
    const QString& problem() const { return problem_; }
    bool decoding() const { return photoLoader_.busy() || backgroundLoader_.busy(); }
    bool hasPhoto() const { return !photo_.isNull(); }
    const QString& photoPath() const { return photoPath_; }
    // The photo's size upright, before any scaling.
    QSize photoSize() const { return natural_; }
    // The size it was decoded at.
    QSize decodedSize() const { return photo_.size(); }

    // The preview image: 40 from the left, top and right, 39 above the bottom.
    QRect imageBox() const;
    // Where the photo is drawn, in this widget's coordinates.
    QRect photoRect() const;
    // Where a photo lands in a box at (0, 0): the fit rule every player of
    // the album uses.
    static QRect fitPhoto(const QSize& photo, const QSize& box);

signals:
    void photoShown(const QString& path);
    void photoFailed(const QString& path, const QString& error);
    void backgroundFailed(const QString& path, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintTiled(QPainter& p);
    void requestPhoto(const QString& path);
    void photoDecoded(quint64 ticket, const DecodedPicture& picture);
    void backgroundDecoded(quint64 ticket, const DecodedPicture& picture);

    QImage background_;
    QPixmap backgroundPixmap_;
    QPixmap stretched_;
    bool tiled_ = false;
    PictureLoader backgroundLoader_;
    quint64 backgroundTicket_ = 0;
    QString requestedBackground_;
    bool requestedTiled_ = false;

    QString photoPath_;
    QImage photo_;
    QSize natural_;
    bool scaledDecode_ = false;
    PictureLoader photoLoader_;
    quint64 photoTicket_ = 0;
    QString requestedPhoto_;
    QString problem_;
};
