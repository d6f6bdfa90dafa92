#include <QApplication>

#include "FileMgr.h"
#include "Prompts.h"
#include "RegData.h"
#include "Shell.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    QtPrompts prompts;
    DesktopShell shell;
    TReg reg;
    TFileManager fileManager(QApplication::applicationDirPath(), reg, prompts, shell);
    return 0;
}
