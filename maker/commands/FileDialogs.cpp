/*
 * Builds the settings of six file dialogs: the constructor fills one FileDialogSetup for each with
 * a name, an open-one, open-many or save mode, a title, a filter string and a default extension. A
 * filter string is a sequence of label and pattern pairs separated by '|'. The two photo dialogs
 * start with the combined filter from everyPhotoFilter and then add their own narrower filters.
 */
#include "commands/FileDialogs.h"

QString FileDialogs::everyPhotoFilter()
{
    // The patterns are written once and used twice through %1, as the label's list and as the
    // filter itself.
    const QString patterns = QStringLiteral("*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.heic;*.heif;*.hif;*.avif;*.png;*.webp;"
                                            "*.tif;*.tiff;*.gif");
    // The trailing '|' lets a caller append the next label and pattern pair directly, as the photo
    // setups below do.
    return QStringLiteral("All Supported Photos(%1)|%1|").arg(patterns);
}

FileDialogs::FileDialogs()
{
    const QString projectFilter = QStringLiteral("Orvella Project(*.orv)|*.orv");
    // Every format the maker reads comes first, chosen when a dialog opens.
    pictures_ = {QStringLiteral("pictures"),
                 FileDialogSetup::OpenMany,
                 QString(),
                 everyPhotoFilter()
                     + QStringLiteral("All Images(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                                      "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"),
                 QString(),
                 QString(),
                 QString(),
                 false};
    // The last field is true only for the two Save setups and false for the four that open files.
    saveProject_ = {QStringLiteral("saveProject"),
                    FileDialogSetup::Save,
                    QStringLiteral("Save As..."),
                    projectFilter,
                    QStringLiteral("orv"),
                    QString(),
                    QString(),
                    true};
    // Music offers only WAV and MP3 filters, with "wav" as the default extension.
    music_ = {QStringLiteral("music"),
              FileDialogSetup::OpenOne,
              QString(),
              QStringLiteral("Wav Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3"),
              QStringLiteral("wav"),
              QString(),
              QString(),
              false};
    openProject_ = {QStringLiteral("openProject"),
                    FileDialogSetup::OpenOne,
                    QStringLiteral("Open Project..."),
                    projectFilter,
                    QStringLiteral("orv"),
                    QString(),
                    QString(),
                    false};
    // After the combined filter its further filters list only JPEG files, where the pictures setup
    // also lists bitmaps.
    wizardPhotos_ = {QStringLiteral("jpegPhotos"),
                     FileDialogSetup::OpenMany,
                     QString(),
                     everyPhotoFilter()
                         + QStringLiteral("All Photos(*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|"
                                          "JPEG Image File (*.jpeg)|*.jpeg"),
                     QString(),
                     QString(),
                     QString(),
                     false};
    saveVideo_ = {QStringLiteral("saveVideo"),
                  FileDialogSetup::Save,
                  QStringLiteral("Export Video As..."),
                  QStringLiteral("MP4 Video (*.mp4)|*.mp4"),
                  QStringLiteral("mp4"),
                  QString(),
                  QString(),
                  true};
}
