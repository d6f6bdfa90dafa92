#include "platform/WorkingFolders.h"

#include "common/PackageNames.h"

#include <QDir>

WorkingFolders::WorkingFolders(const QString& programFolder)
{
    programFolder_ = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    projects_ = programFolder_ + QStringLiteral("Projects/");
    backgrounds_ = programFolder_ + QStringLiteral("Backgrounds/");
    imports_ = programFolder_ + QStringLiteral("Imports/");
    previewFolder_ = programFolder_;
    for (const QString& f : {imports_, projects_, backgrounds_})
        QDir().mkpath(f);
}

QString WorkingFolders::viewerProgram() const
{
    return previewFolder_ + QLatin1String(orv::kViewerProgram);
}

QString WorkingFolders::defaultBackground() const
{
    return programFolder_ + QLatin1String(orv::kDefaultBackground);
}
