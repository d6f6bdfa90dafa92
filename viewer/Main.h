#pragma once
// The viewer's one window: it covers the screen, paints the background
// and the photo, and turns keys and tool bar clicks into show commands.

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "PackageFormat.h"

class IMusic;
class QLabel;
class QMessageBox;
class SlideShow;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // screen: the size to cover; empty means the primary screen.
    TfrmMain(const QString& albumFolder, bool previewMode, IMusic& music, const QSize& screen = QSize(),
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    // False when the album's background could not be decoded; the error
    // is in loadError().
    bool loaded() const { return loadError_.isEmpty(); }
    const QString& loadError() const { return loadError_; }

    // Audio start-up: device 1, or the no-sound device after a message.
    void initAudio();
    // Last step of start-up.
    void startShow();

    SlideShow* slideShow() const { return show_; }
    const orv::AlbumPaths& album() const { return album_; }
    QRect photoBoxRect() const { return photoBox_; }
    QLabel* messagePanel() const { return PBg_; }
    QWidget* toolBar() const { return toolBar_; }
    QAction* ActionPause = nullptr;
    QAction* ActionPlay = nullptr;
    QAction* ActionBack = nullptr;
    QAction* ActionForward = nullptr;
    QAction* ActionExit = nullptr;

    static QString soundDeviceMessage()
    {
        return QStringLiteral(
            "The Orvella Viewer can not find an available sound device to play the background music...sorry.");
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadAlbum();
    void PaintTiled(QPainter& p);
    void buildToolBar();
    void showPhotoError(const QString& message);
    void sync();

    QSize screen_;
    orv::AlbumPaths album_;
    QString loadError_;
    IMusic& music_;
    QRect photoBox_;
    QImage background_;
    QPixmap stretched_;
    SlideShow* show_ = nullptr;
    QLabel* PBg_ = nullptr;
    QLabel* LabQuillmont_ = nullptr;
    QLabel* EscLabel_ = nullptr;
    QWidget* toolBar_ = nullptr;
    QMessageBox* errorBox_ = nullptr;
    bool released_ = false;
};
