#pragma once
// A real album, compiled by the maker's own document from generated photos,
// background and music, for tests that play it as a recipient would: from a
// copy, on the host, in a clean root, under wine. The fixture is chosen so a
// screenshot can tell it apart: the first photo is one strong colour and
// wider than the box, the background is tiled with two colours.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "MakerFixture.h"
#include "Pictures.h"
#include "Scripted.h"
#include "TestSettings.h"
#include "common/AlbumFileNames.h"

namespace TestAlbum {

// What a screen showing the album's first photo must look like.
struct Expect {
    QColor photoColour; // the first photo, all one colour
    QSize photoSize;    // its upright size
    QImage tile;        // the background picture (tiled)
    bool tiled = true;
    int delayMs = 0; // the first photo comes one delay after start
    int musicStartMs = 3000;
};

struct Result {
    QString folder; // the compiled album folder, with a trailing '/'
    QString error;  // empty on success
    Expect expect;
};

// The background tile: left half green, right half blue, a yellow band at
// the bottom, so both the columns and the rows of tiles can be checked;
// sizes that do not divide common screen sizes.
inline QImage backgroundTile()
{
    QImage img(72, 52, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 230));
    QPainter p(&img);
    p.fillRect(0, 0, 36, 52, QColor(0, 200, 0));
    p.fillRect(0, 36, 72, 16, QColor(230, 230, 0));
    return img;
}

// A loud 440 Hz tone as MP3 (through libsndfile's LAME encoder).
inline bool writeToneMp3(const QString& path, double seconds, int rate = 44100)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const int frames = int(seconds * rate);
    std::vector<float> buf(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        buf[size_t(2 * i)] = buf[size_t(2 * i + 1)] = 0.6f * std::sin(float(2 * M_PI * 440.0 * i / rate));
    const bool ok = sf_writef_float(f, buf.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// A project as a test wants it compiled.
struct AlbumProject {
    QString name = "Album"; // the project file's name without ".orv"
    QStringList photos;     // source files, in show order
    QString background;
    bool tiled = true;
    QString music;
    int delayMs = 3000;
};

// Compiles project through the maker's own commands into outFolder
// (outFolder/NAME.orv and the album outFolder/NAME/) from the program
// files in programFolder (the build's bin folder: viewer, audio library,
// ...). Returns the album folder with a trailing '/', or empty with error.
inline QString compileProject(const QString& programFolder, const QString& outFolder, const AlbumProject& project,
                              QString* error)
{
    const QString out = QDir(outFolder).absolutePath() + '/';
    PrivateSettings settings;
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    // The maker keeps working folders beside its programs: give it a
    // program folder of its own rather than the build's.
    const QString program = out + "maker/";
    QDir().mkpath(program);
    for (const char* name : orv::kProgramFiles) {
        const QString from = QDir(programFolder).filePath(name), to = program + name;
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            *error = "no program file " + from;
            return {};
        }
    }
    MakerParts maker(program, prompts, shell, dialogs, disc);
    maker.havePhotos(project.photos);
    if (!project.background.isEmpty()) {
        dialogs.backgrounds.enqueue(BackgroundChoice{project.background, project.tiled});
        maker.projectCommands.chooseBackground();
    }
    if (!project.music.isEmpty())
        maker.projectCommands.setMusic(project.music);
    dialogs.delays.enqueue(project.delayMs);
    maker.projectCommands.choosePhotoDelay();
    if (!maker.projectCommands.saveTo(out + project.name + ".orv")) {
        *error = "the project could not be saved";
        return {};
    }
    maker.albumCommands.compile();
    QStringList shown;
    for (const ShownMessage& m : prompts.messages)
        shown << m.caption + ": " + m.text;
    if (prompts.messages.isEmpty() || prompts.messages.last().caption != "Success!") {
        *error = "the compile did not succeed: " + shown.join(" | ");
        return {};
    }
    return out + project.name + '/';
}

// The album's sources: photos of several sizes and kinds (the first decides
// the screenshot), the tiled background and the music.
struct Sources {
    QStringList photos;
    QString background;
    QString music;
    QString error; // empty on success
    Expect expect;
};

// Writes the sources into the folder src (which ends in '/').
inline Sources writeSources(const QString& src)
{
    Sources r;
    QDir().mkpath(src);
    r.expect.photoColour = QColor(230, 20, 20);
    r.expect.photoSize = QSize(3000, 1000);
    r.expect.tile = backgroundTile();
    r.expect.delayMs = 4000;

    auto add = [&](const QString& name, bool ok) {
        if (!ok && r.error.isEmpty())
            r.error = "could not write the fixture " + name;
        r.photos << src + name;
    };
    QImage first(r.expect.photoSize, QImage::Format_RGB32);
    first.fill(r.expect.photoColour);
    add("wide.jpg", Pictures::save(first, src + "wide.jpg", "JPG"));
    add("small.bmp", Pictures::save(Pictures::halves(200, 150), src + "small.bmp", "BMP"));
    // A phone photo stored on its side: upright it is 300 x 400.
    add("phone.jpg", Pictures::saveJpegWithOrientation(Pictures::halves(400, 300), src + "phone.jpg", 6));
    add("big.JPG", Pictures::save(Pictures::halves(4000, 3000), src + "big.JPG", "JPG"));
    add("tall.jpeg", Pictures::save(Pictures::halves(600, 1800), src + "tall.jpeg", "JPG"));
    r.background = src + "tile.jpg";
    if (!r.expect.tile.save(r.background, "JPG", 100))
        r.error = "could not write the background";
    r.music = src + "music.mp3";
    if (!writeToneMp3(r.music, 12.0))
        r.error = "could not write the MP3 (libsndfile without MPEG support?)";
    return r;
}

// Compiles the album "Album" into outFolder (outFolder/Album.orv and the
// album outFolder/Album/) from the program files in programFolder
// (the build's bin folder: viewer, audio library, ...); prepare may change
// the sources first (rename them, for example).
inline Result compile(const QString& programFolder, const QString& outFolder,
                      const std::function<void(Sources&)>& prepare = {})
{
    Result r;
    const QString out = QDir(outFolder).absolutePath() + '/';
    Sources sources = writeSources(out + "sources/");
    if (prepare && sources.error.isEmpty())
        prepare(sources);
    r.expect = sources.expect;
    r.error = sources.error;
    if (!r.error.isEmpty())
        return r;
    AlbumProject project;
    project.photos = sources.photos;
    project.background = sources.background;
    project.tiled = true;
    project.music = sources.music;
    project.delayMs = r.expect.delayMs;
    r.folder = compileProject(programFolder, out, project, &r.error);
    return r;
}

} // namespace TestAlbum
