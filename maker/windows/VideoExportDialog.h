#pragma once
// Build > Export Video: asks for the video's format, what happens between
// photos, whether the photos move, what the music does, the frame rate, and
// the file to write. Only gathers the answer; the caller runs the export.

#include "video/VideoExporter.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class VideoExportDialog : public QDialog {
    Q_OBJECT
public:
    // Offers another file name, starting from the one given; empty when
    // the user changed his mind. Without one there is no Browse button.
    using ChooseFile = std::function<QString(const QString& current)>;
    // Whether the video may be written to the file chosen; the caller says
    // why not (owner: the dialog, for its message) and the dialog stays.
    using AcceptFile = std::function<bool(QWidget* owner, const QString& path)>;

    // projectFile: the saved project, whose name the video takes by
    // default; hasMusic: whether the project has music to loop or fit.
    VideoExportDialog(const QString& projectFile, bool hasMusic, ChooseFile chooseFile = {}, AcceptFile acceptFile = {},
                      QWidget* parent = nullptr);

    // The answer, once accepted.
    VideoExportOptions options() const;

    // The video's default file: <project name>.mp4 beside the project file.
    static QString defaultOutputFor(const QString& projectFile);

    QComboBox* format;
    QRadioButton* cut;
    QRadioButton* crossFade;
    QComboBox* fadeLength;
    QRadioButton* loopMusic;
    QRadioButton* fitToMusic;
    QRadioButton* noMusic;
    QComboBox* motion;
    QCheckBox* constantRate;
    QComboBox* frameRate;
    QLabel* constantRateWhen;
    QLineEdit* file;
    QPushButton* browse;
    QCheckBox* skipUnreadable;
    QDialogButtonBox* buttons;

private:
    void updateState();
    void tryAccept();
    ChooseFile chooseFile_;
    AcceptFile acceptFile_;
};
