#pragma once
// Message boxes and file dialogs go through this interface so every rule
// that shows one can be driven by a script in tests.

#include <QString>
#include <QStringList>

class QWidget;

enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// One file dialog of the program. It keeps its folder between uses.
struct FileDialogSetup {
    enum Kind { OpenOne, OpenMany, Save };
    QString name; // which dialog: "pictures", "saveProject", ...
    Kind kind = OpenOne;
    QString title;         // empty: the platform's own title
    QString filter;        // "Description|pattern;pattern|Description|pattern"
    QString defaultSuffix; // without the dot
    QString initialDir;
    QString fileName; // proposed name (save dialogs)
    bool confirmOverwrite = false;
};

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // owner null: the application's window.
    virtual MsgAnswer message(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                              MsgButtons buttons) = 0;
    // Returns the chosen files, empty when cancelled. On success the setup's
    // initialDir moves to the folder of the first chosen file.
    virtual QStringList fileDialog(QWidget* owner, FileDialogSetup& setup) = 0;
};

// Qt's file dialog filter from the "Description|patterns|..." form.
QString qtNameFilters(const QString& filter);

// The real prompts: QMessageBox and QFileDialog.
class QtPrompts : public IPrompts {
public:
    MsgAnswer message(QWidget* owner, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override;
    QStringList fileDialog(QWidget* owner, FileDialogSetup& setup) override;
};
