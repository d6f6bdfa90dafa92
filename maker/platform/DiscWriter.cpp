/*
 * Finds out whether this system can write a CD and starts the writing. writerCommand picks the
 * first installed disc-writing program, and driveCanWriteCd asks libcdio for each drive's
 * capabilities. hasRecordableDrive needs both of these. burn hands the staging folder's entries to
 * that program through the shell.
 */
#include "platform/DiscWriter.h"
#include "platform/Shell.h"

#include "common/AlbumFileNames.h"

#include <QDir>
#include <QStandardPaths>

#include <cdio/cdio.h>

QStringList SystemDiscWriter::writerCommand()
{
    struct Program {
        const char* name;
        const char* dataOption;
    };
    // Programs are tried in this fixed order and the first found on the search path wins. It is
    // returned as its full path followed by its data-disc option.
    for (const Program& p :
         {Program{"brasero", "--data"}, Program{"k3b", "--data"}, Program{"xfburn", "--data-composition"}}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(p.name));
        if (!path.isEmpty())
            return {path, QLatin1String(p.dataOption)};
    }
    return {};
}

bool SystemDiscWriter::driveCanWriteCd()
{
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    if (!devices)
        return false;
    bool found = false;
    // The device list ends with a null pointer. The loop stops at the first drive that reports
    // CD-R writing without the error or unknown flag.
    for (char** d = devices; *d && !found; ++d) {
        cdio_drive_read_cap_t read = 0;
        cdio_drive_write_cap_t write = 0;
        cdio_drive_misc_cap_t misc = 0;
        cdio_get_drive_cap_dev(*d, &read, &write, &misc);
        found =
            (write & CDIO_DRIVE_CAP_WRITE_CD_R) && !(write & CDIO_DRIVE_CAP_ERROR) && !(write & CDIO_DRIVE_CAP_UNKNOWN);
    }
    // The list is freed whether or not a drive qualified.
    cdio_free_device_list(devices);
    return found;
}

bool SystemDiscWriter::hasRecordableDrive()
{
    // A drive without a program to write with is no use either.
    return !writerCommand().isEmpty() && driveCanWriteCd();
}

QString SystemDiscWriter::stagingFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    const QString folder = data + QStringLiteral("/Quillmont/Orvella/CD Burning");
    return QDir().mkpath(folder) ? folder : QString();
}

bool SystemDiscWriter::burn(const QString& folder, QWidget*)
{
    QStringList command = writerCommand();
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    // The folder's content goes onto the disc, not the folder itself.
    const QDir dir(folder);
    // Entries are taken sorted by name with hidden ones included, and the entry named by
    // orv::kAlbumManifest is left out.
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        if (entry != QLatin1String(orv::kAlbumManifest))
            command << dir.filePath(entry);
    // The program runs detached with the folder as its working folder, so the result only says
    // whether it started, not whether a disc was written.
    return shell_.startDetached(program, command, folder);
}
