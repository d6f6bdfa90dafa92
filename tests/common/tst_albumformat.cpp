/*
 * Checks the album format helpers, both as pure functions and through files written into temporary
 * folders. Covered are the CR LF photo list reader and writer, how source pictures are renamed
 * inside an album, the backslash folder values, and the viewcfg.ini, preview.ini and autorun
 * writers. The reading side is tested too: resolveAlbum and loadAlbumConfig turn a parsed IniFile
 * into AlbumPaths, with album-relative paths or, in preview mode, paths as written, and photoPath
 * joins list entries to them. Written files are compared byte for byte, so section order, key
 * order and line endings are all part of what is checked.
 */
#include <QtTest>

#include "AlbumFileNames.h"
#include "AlbumFormat.h"
#include "FileIo.h"
#include "PhotoListFile.h"

using namespace orv;

// Returns "<missing>" for a file that cannot be opened, so a missing file fails the byte
// comparison with a visible value instead of an empty array.
static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Converts the parser's result so it can be compared with the QStringList columns of the data
// tables.
static QStringList toQ(const std::vector<std::string>& v)
{
    QStringList out;
    for (const auto& s : v)
        out << QString::fromStdString(s);
    return out;
}

class TestAlbumFormat : public QObject {
    Q_OBJECT
private slots:
    void photoListReading_data();
    void photoListReading();
    void photoListWriting();
    void namesAsWritten_data();
    void namesAsWritten();
    void namesByContent_data();
    void namesByContent();
    void namesStayOneNameALine();
    void relativeFolders_data();
    void relativeFolders();
    void viewerConfigIsExact();
    void writersKeepForeignKeys();
    void autorunFiles();
    void previewFiles();
    void writerReportsUncreatableFile();
    void albumResolution();
    void albumDefaultsWithoutConfig();
    void previewResolution();
    void previewArgument_data();
    void previewArgument();
};

void TestAlbumFormat::photoListReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("entries");
    // CR LF, LF and bare CR each end a line. A break at the very end adds no empty entry, but a
    // lone break gives one empty entry, and an empty file gives none.
    QTest::newRow("CR LF") << QByteArray("a.jpg\r\nb.jpg\r\n") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("LF") << QByteArray("a.jpg\nb.jpg\n") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("CR") << QByteArray("a.jpg\rb.jpg\r") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("no final break") << QByteArray("a.jpg\r\nb.jpg") << QStringList{"a.jpg", "b.jpg"};
    QTest::newRow("empty line is an entry") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("no trimming") << QByteArray(" a \r\n\tb\r\n") << QStringList{" a ", "\tb"};
    // The explicit length keeps the bytes after the embedded NUL, which the C-string constructor
    // would drop. The parser still stops at the NUL, so "b" ends there without a break and "c" and
    // "d" are never read.
    QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd\r\n", 12) << QStringList{"a", "b"};
    QTest::newRow("duplicates remain") << QByteArray("a\r\na\r\n") << QStringList{"a", "a"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("single break") << QByteArray("\r\n") << QStringList{""};
}

void TestAlbumFormat::photoListReading()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, entries);
    QCOMPARE(toQ(parsePhotoList(std::string_view(text.constData(), size_t(text.size())))), entries);
}

void TestAlbumFormat::photoListWriting()
{
    // Every entry, the last and the empty ones included, is followed by CR LF.
    QCOMPARE(QByteArray::fromStdString(formatPhotoList({"img0.jpg", "", "img2.JPG"})),
             QByteArray("img0.jpg\r\n\r\nimg2.JPG\r\n"));
    // An empty list must not write a lone break, which the reader would turn into one empty entry.
    QCOMPARE(formatPhotoList({}), std::string()); // zero bytes
}

void TestAlbumFormat::namesAsWritten_data()
{
    // A photo not looked at yet is named by its own extension as written.
    QTest::addColumn<int>("index");
    // A name is img, then the index from 0 with no padding, then the source's extension taken from
    // the last dot of its file name, with case and a trailing dot kept. A dot only in a folder
    // name gives no extension, as /x.y/photo giving img5 shows.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::newRow("jpg") << 0 << "/pics/beach.jpg"
                         << "img0.jpg";
    QTest::newRow("case kept") << 1 << "/pics/Dog.JPG"
                               << "img1.JPG";
    QTest::newRow("jpeg") << 2 << "/x/sunset.jpeg"
                          << "img2.jpeg";
    QTest::newRow("eleventh") << 10 << "/x/a.bmp"
                              << "img10.bmp";
    QTest::newRow("no extension") << 3 << "/x/photo"
                                  << "img3";
    QTest::newRow("last dot") << 4 << "/x/a.b.c.jpg"
                              << "img4.jpg";
    QTest::newRow("dot in folder only") << 5 << "/x.y/photo"
                                        << "img5";
    QTest::newRow("trailing dot") << 6 << "/x/photo."
                                  << "img6.";
}

void TestAlbumFormat::namesAsWritten()
{
    QFETCH(int, index);
    QFETCH(QString, source);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(photoNameInAlbum(size_t(index), source.toStdString(), AlbumPicture::AsNamed)),
             name);
}

void TestAlbumFormat::namesByContent_data()
{
    // The album's players tell a JPEG from a bitmap by the name: a photo is
    // named after what it holds, its own extension kept where it says so.
    QTest::addColumn<QString>("source");
    // kind says what the picture holds; photo is the expected name at index 7, and background the
    // expected name as the album's background.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("background");
    const int jpeg = int(AlbumPicture::Jpeg), bitmap = int(AlbumPicture::Bitmap),
              converted = int(AlbumPicture::Converted);
    // A JPEG keeps .JPG or .jpeg as written and otherwise gets .jpg. A bitmap keeps .BMP, but a
    // .jpg bitmap becomes .bmp. A converted picture always becomes .jpg. The background keeps the
    // source's base name, and a name that is only an extension, as /x/.heic, falls back to
    // background.jpg.
    QTest::newRow("a JPEG as named") << "/x/Dog.JPG" << jpeg << "img7.JPG"
                                     << "Dog.JPG";
    QTest::newRow("a JPEG named .jpeg") << "/x/sky.jpeg" << jpeg << "img7.jpeg"
                                        << "sky.jpeg";
    QTest::newRow("a JPEG named .png") << "/x/sky.png" << jpeg << "img7.jpg"
                                       << "sky.jpg";
    QTest::newRow("a JPEG without extension") << "/x/photo" << jpeg << "img7.jpg"
                                              << "photo.jpg";
    QTest::newRow("a JPEG named with a trailing dot") << "/x/photo." << jpeg << "img7.jpg"
                                                      << "photo.jpg";
    QTest::newRow("a bitmap named .jpg") << "/x/tile.jpg" << bitmap << "img7.bmp"
                                         << "tile.bmp";
    QTest::newRow("a bitmap as named") << "/x/tile.BMP" << bitmap << "img7.BMP"
                                       << "tile.BMP";
    QTest::newRow("a HEIC") << "/x/IMG_0001.HEIC" << converted << "img7.jpg"
                            << "IMG_0001.jpg";
    QTest::newRow("a PNG named .jpg") << "/x/shot.jpg" << converted << "img7.jpg"
                                      << "shot.jpg";
    QTest::newRow("a dot file") << "/x/.heic" << converted << "img7.jpg"
                                << "background.jpg";
    QTest::newRow("a JPEG named as an album file") << "/x/viewer" << jpeg << "img7.jpg"
                                                   << "viewer.jpg";
}

void TestAlbumFormat::namesStayOneNameALine()
{
    // The background and the music keep their own names in the album, but
    // a line break would end its line in viewcfg.ini, and a backslash
    // divides folders for the players.
    AlbumSettings s;
    // A line feed and a backslash each become one underscore, and CR LF two: back\nground\1.jpg
    // gives back_ground_1.jpg, and mu\r\nsic\2.wav gives mu__sic_2.wav.
    s.background = "/x/back\nground\\1.jpg";
    s.backgroundKind = AlbumPicture::Jpeg;
    s.music = "/x/mu\r\nsic\\2.wav";
    IniFile written;
    setViewerConfig(written, s, kImagesValue, kWavsValue);
    IniFile read;
    // The names are read back after serialize and parse, so the check covers the file text, where
    // a break left in a value would split its line.
    read.parse(written.serialize());
    QCOMPARE(read.readString("Files", "BgImage", ""), std::string("back_ground_1.jpg"));
    QCOMPARE(read.readString("Files", "WavFile", ""), std::string("mu__sic_2.wav"));
    QCOMPARE(backgroundNameInAlbum(s.background, s.backgroundKind), std::string("back_ground_1.jpg"));
    QCOMPARE(musicNameInAlbum(s.music), std::string("mu__sic_2.wav"));
}

void TestAlbumFormat::namesByContent()
{
    QFETCH(QString, source);
    QFETCH(int, kind);
    QFETCH(QString, photo);
    QFETCH(QString, background);
    // The kind column holds the enum's int value, converted back here.
    const AlbumPicture k = AlbumPicture(kind);
    QCOMPARE(QString::fromStdString(photoNameInAlbum(7, source.toStdString(), k)), photo);
    QCOMPARE(QString::fromStdString(backgroundNameInAlbum(source.toStdString(), k)), background);
    // Written into the configuration as the album holds it.
    AlbumSettings s;
    s.background = source.toStdString();
    s.backgroundKind = k;
    IniFile ini;
    setViewerConfig(ini, s, kImagesValue, kWavsValue);
    QCOMPARE(QString::fromStdString(ini.readString("Files", "BgImage", "")), background);
}

void TestAlbumFormat::relativeFolders_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("value");
    // Values give the target relative to the root, with backslashes between and after folders.
    // There is one .. for each root folder past the shared prefix, so /x/y/ to /z/ gives ..\..\z\,
    // and the same folder gives an empty value.
    QTest::newRow("images") << "/a/Summer/"
                            << "/a/Summer/Images/"
                            << "Images\\";
    QTest::newRow("wavs") << "/a/Summer/"
                          << "/a/Summer/Wavs/"
                          << "Wavs\\";
    QTest::newRow("deeper") << "/a/"
                            << "/a/b/c/"
                            << "b\\c\\";
    QTest::newRow("sibling") << "/a/b/"
                             << "/a/c/"
                             << "..\\c\\";
    QTest::newRow("same") << "/a/b/"
                          << "/a/b/"
                          << "";
    QTest::newRow("no common") << "/x/y/"
                               << "/z/"
                               << "..\\..\\z\\";
}

void TestAlbumFormat::relativeFolders()
{
    QFETCH(QString, root);
    QFETCH(QString, target);
    QFETCH(QString, value);
    QCOMPARE(QString::fromStdString(relativeFolderValue(root.toStdString(), target.toStdString())), value);
}

void TestAlbumFormat::viewerConfigIsExact()
{
    // writeViewerConfig stores only the file names of the background and music, the folders
    // relative to the root, and delay as PicDelay. Files, Folders and Settings come in that order,
    // each ended by a blank line, with CR LF throughout.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    AlbumSettings s;
    s.background = "/bg/sky.jpg";
    s.music = "/music/song.mp3";
    s.delay = 4500;
    QVERIFY(writeViewerConfig(root, root + "Images/", root + "Wavs/", s));
    QCOMPARE(readAll(dir.filePath("viewcfg.ini")),
             QByteArray("[Files]\r\nBgImage=sky.jpg\r\nImageList=imglist.txt\r\nWavFile=song.mp3\r\n\r\n"
                        "[Folders]\r\nImages=Images\\\r\nWavs=Wavs\\\r\n\r\n"
                        "[Settings]\r\nTiledBg=0\r\nPicDelay=4500\r\n\r\n"));

    // No background and no music: the keys are there and empty.
    AlbumSettings none;
    none.backgroundTiled = true;
    // The old file is removed first because the writer keeps what an existing file holds, as
    // writersKeepForeignKeys shows, and this check must see only what the second settings produce.
    QFile::remove(dir.filePath("viewcfg.ini"));
    QVERIFY(writeViewerConfig(root, root + "Images/", root + "Wavs/", none));
    IniFile ini;
    ini.load(root + "viewcfg.ini");
    // value gives an optional holding an empty string, so the key is present rather than absent.
    QCOMPARE(ini.value("Files", "BgImage"), std::optional<std::string>(""));
    QCOMPARE(ini.value("Files", "WavFile"), std::optional<std::string>(""));
    QCOMPARE(ini.readString("Settings", "TiledBg", ""), std::string("1"));
}

void TestAlbumFormat::writersKeepForeignKeys()
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    // An existing file written with LF alone, holding keys and a section the writer does not own.
    QVERIFY(writeFileAtomic(root + "viewcfg.ini", "[Settings]\nPicDelay=1\nMine=keep\n[Extra]\nx=y\n"));
    QVERIFY(writeViewerConfig(root, root + "Images/", root + "Wavs/", AlbumSettings{}));
    // Existing sections keep their place, and unknown keys and sections stay. PicDelay is replaced
    // by the default 3000, and TiledBg is appended after the kept keys. The missing Files and
    // Folders sections are added at the end, and every line is rewritten with CR LF.
    QCOMPARE(readAll(dir.filePath("viewcfg.ini")),
             QByteArray("[Settings]\r\nPicDelay=3000\r\nMine=keep\r\nTiledBg=0\r\n\r\n[Extra]\r\nx=y\r\n\r\n"
                        "[Files]\r\nBgImage=\r\nImageList=imglist.txt\r\nWavFile=\r\n\r\n"
                        "[Folders]\r\nImages=Images\\\r\nWavs=Wavs\\\r\n\r\n"));
}

void TestAlbumFormat::autorunFiles()
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    QVERIFY(writeAutorunFile(root));
    // Windows starts the Windows viewer; the script starts the Linux one.
    QCOMPARE(readAll(dir.filePath("autorun.inf")), QByteArray("[autorun]\r\nOPEN=viewer.exe\r\n\r\n"));
    QVERIFY(writeAutorunScript(root));
    // The script must carry the execute permission and start ./viewer by exec.
    QFileInfo script(dir.filePath("autorun.sh"));
    QVERIFY(script.isExecutable());
    QVERIFY(readAll(script.filePath()).contains("exec ./viewer"));
}

void TestAlbumFormat::previewFiles()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // A preview.ini already holding a user key; the writer keeps UserKey in place and adds its own
    // keys after it.
    QVERIFY(writeFileAtomic(folder + "preview.ini", "[Files]\r\nUserKey=1\r\n"));
    AlbumSettings s;
    s.background = "/bg/sky.jpg";
    s.music = "/m/a.wav";
    s.backgroundTiled = true;
    QVERIFY(writePreviewConfig(folder, s));
    // Unlike the album config, preview.ini holds the full background and music paths, lists
    // templist.txt, leaves both folders empty and writes the default PicDelay of 3000.
    // writePreviewList stores full photo paths, each ended by CR LF.
    QCOMPARE(
        readAll(dir.filePath("preview.ini")),
        QByteArray("[Files]\r\nUserKey=1\r\nBgImage=/bg/sky.jpg\r\nImageList=templist.txt\r\nWavFile=/m/a.wav\r\n\r\n"
                   "[Folders]\r\nImages=\r\nWavs=\r\n\r\n[Settings]\r\nTiledBg=1\r\nPicDelay=3000\r\n\r\n"));
    QVERIFY(writePreviewList(folder, {"/p/a.jpg", "/p/b.jpg"}));
    QCOMPARE(readAll(dir.filePath("templist.txt")), QByteArray("/p/a.jpg\r\n/p/b.jpg\r\n"));
}

void TestAlbumFormat::writerReportsUncreatableFile()
{
    std::string error;
    // The writer returns false for a folder that does not exist and puts the file name into the
    // error text.
    QVERIFY(!writeAutorunFile("/nonexistent-folder/x/", &error));
    QVERIFY(QString::fromStdString(error).contains("autorun.inf"));
}

void TestAlbumFormat::albumResolution()
{
    IniFile cfg;
    // Folder values use backslashes and are turned into slash paths under the root. TiledBg=2
    // counts as tiled, and PicDelay written with 0x is read as hexadecimal, giving 5000.
    cfg.parse("[Files]\r\nBgImage=sky.jpg\r\nWavFile=song.mp3\r\n[Folders]\r\nImages=Pics\\Sub\\\r\nWavs=Wavs\\\r\n"
              "[Settings]\r\nTiledBg=2\r\nPicDelay=0x1388\r\n");
    const AlbumPaths p = resolveAlbum("/media/cd/", false, cfg);
    QCOMPARE(QString::fromStdString(p.configFile), QString("/media/cd/viewcfg.ini"));
    QCOMPARE(QString::fromStdString(p.listFile), QString("/media/cd/imglist.txt"));
    QCOMPARE(QString::fromStdString(p.imagesFolder), QString("/media/cd/Pics/Sub/"));
    // The background resolves against the album root but the music against the Wavs folder. In
    // album mode, photoPath joins the entry to the images folder whichever flag is passed.
    QCOMPARE(QString::fromStdString(p.backgroundFile), QString("/media/cd/sky.jpg"));
    QCOMPARE(QString::fromStdString(p.musicFile), QString("/media/cd/Wavs/song.mp3"));
    QVERIFY(p.tiledBackground);
    QCOMPARE(p.delay, 5000);
    QCOMPARE(QString::fromStdString(photoPath(p, "img0.jpg", true)), QString("/media/cd/Pics/Sub/img0.jpg"));
    QCOMPARE(QString::fromStdString(photoPath(p, "img0.jpg", false)), QString("/media/cd/Pics/Sub/img0.jpg"));

    // An empty BgImage value means no background, not the default: the
    // album's bg.jpg beside it is not shown.
    IniFile empty;
    empty.parse("[Files]\r\nBgImage=\r\n");
    // The path resolves to the root folder itself, so it is not a regular file even when the
    // default background file exists there.
    QCOMPARE(QString::fromStdString(resolveAlbum("/cd/", false, empty).backgroundFile), QString("/cd/"));
    QTemporaryDir dir;
    const std::string album = dir.path().toStdString() + "/";
    QVERIFY(writeFileAtomic(album + kDefaultBackground, "not shown"));
    QVERIFY(!isRegularFile(resolveAlbum(album, false, empty).backgroundFile));
}

void TestAlbumFormat::albumDefaultsWithoutConfig()
{
    QTemporaryDir dir;
    const std::string album = dir.path().toStdString() + "/";
    // The folder has an image list but no viewcfg.ini. The defaults are Images/ and Wavs/ under
    // the album, bg.jpg, viewsnd.wav in Wavs, no tiling and 3000 ms.
    QVERIFY(writeFileAtomic(album + "imglist.txt", "img0.jpg\r\nimg1.JPG\r\n"));
    const AlbumPaths p = loadAlbumConfig(album, false);
    QCOMPARE(p.imagesFolder, album + "Images/");
    QCOMPARE(p.wavsFolder, album + "Wavs/");
    QCOMPARE(p.backgroundFile, album + "bg.jpg");
    QCOMPARE(p.musicFile, album + "Wavs/viewsnd.wav");
    QCOMPARE(p.tiledBackground, false);
    QCOMPARE(p.delay, 3000);
    QCOMPARE(toQ(loadAlbumPhotoList(p)), (QStringList{"img0.jpg", "img1.JPG"}));
    // A folder that does not exist gives an empty list rather than a failure.
    QVERIFY(loadAlbumPhotoList(loadAlbumConfig(album + "missing/", false)).empty());
}

void TestAlbumFormat::previewResolution()
{
    IniFile cfg;
    cfg.parse("[Files]\r\nBgImage=/bg/sky.jpg\r\nWavFile=/m/a.wav\r\n[Folders]\r\nImages=/pre/\r\nWavs=\r\n");
    // Preview mode reads preview.ini and templist.txt from the given program folder and takes the
    // paths inside as written, not relative to it.
    const AlbumPaths p = resolveAlbum("/opt/orvella/", true, cfg);
    QCOMPARE(p.configFile, std::string("/opt/orvella/preview.ini"));
    QCOMPARE(p.listFile, std::string("/opt/orvella/templist.txt"));
    QCOMPARE(p.backgroundFile, std::string("/bg/sky.jpg"));
    QCOMPARE(p.musicFile, std::string("/m/a.wav"));
    // With true, photoPath returns the entry unchanged. With false, it prefixes the images folder
    // by plain concatenation, giving /pre//p/a.jpg.
    QCOMPARE(photoPath(p, "/p/a.jpg", true), std::string("/p/a.jpg"));
    QCOMPARE(photoPath(p, "/p/a.jpg", false), std::string("/pre//p/a.jpg"));
    // Preview defaults are empty; backslashes stay as written.
    IniFile none;
    none.parse("[Files]\r\nBgImage=C:\\x.jpg\r\n");
    const AlbumPaths q = resolveAlbum("/opt/orvella/", true, none);
    QCOMPARE(q.musicFile, std::string());
    QCOMPARE(q.imagesFolder, std::string());
    // In preview mode, backslashes in a value are not turned into slashes.
    QCOMPARE(q.backgroundFile, std::string("C:\\x.jpg"));
}

void TestAlbumFormat::previewArgument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("preview");
    // An argument equal to preview turns preview mode on even when it is not the first. The match
    // is case sensitive and takes no dash.
    QTest::newRow("none") << QStringList{"/x/viewer"} << false;
    QTest::newRow("preview") << QStringList{"/x/viewer", "preview"} << true;
    QTest::newRow("later argument") << QStringList{"/x/viewer", "a", "preview"} << true;
    QTest::newRow("upper case") << QStringList{"/x/viewer", "PREVIEW"} << false;
    QTest::newRow("dash") << QStringList{"/x/viewer", "-preview"} << false;
}

void TestAlbumFormat::previewArgument()
{
    QFETCH(QStringList, args);
    QFETCH(bool, preview);
    // store owns the strings, so the c_str pointers placed in argv stay valid for the call.
    std::vector<std::string> store;
    for (const QString& a : args)
        store.push_back(a.toStdString());
    std::vector<const char*> argv;
    for (const auto& s : store)
        argv.push_back(s.c_str());
    QCOMPARE(isPreviewMode(int(argv.size()), argv.data()), preview);
}

QTEST_APPLESS_MAIN(TestAlbumFormat)
#include "tst_albumformat.moc"
