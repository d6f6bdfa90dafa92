/*
 * Groups tests for the music dialog, the new project wizard, the About box and the help module.
 * initTestCase creates one Shared SoundPreview and cleanupTestCase deletes it. Each test builds a
 * Setup that clears the shared prompts, stops any preview and restores the device list, then
 * assembles MakerParts over a temporary ProgramFolder. Wizard runs started by a command are modal,
 * so runWizard queues the user's actions before the command is triggered. Help tests that need the
 * built help file read its folder from ORV_BIN_DIR and skip when it is unset.
 */
#include <QtTest>
#include <QtWidgets>

#include "Controls.h"
#include "MakerFixture.h"
#include "Scripted.h"
#include "WavFile.h"
#include "audio/OrvSound.h"
#include "platform/MakerSettings.h"
#include "sound/SoundPreview.h"
#include "windows/AboutDialog.h"
#include "windows/BackgroundDialog.h"
#include "windows/HelpTopics.h"
#include "windows/MainActions.h"
#include "windows/MainWindow.h"
#include "windows/MakerDialogs.h"
#include "windows/MusicDialog.h"
#include "windows/NewProjectWizard.h"
#include "windows/PhotoDelayDialog.h"

// The music dialog, the new project wizard, the About box and the help
// module, driven through scripted prompts.
class TestMusicWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void soundOkNeedsAFile();
    void soundChosenAndTaken();
    void soundPlayStopCaptions();
    void soundClosingStopsPreview_data();
    void soundClosingStopsPreview();
    void soundOkWhilePlaying();
    void soundFileVanished_data();
    void soundFileVanished();
    void soundSecondFileWhilePlaying();
    void soundDeviceBox_data();
    void soundDeviceBox();
    void soundChosenThroughTheMainWindow();

    void wizardPages();
    void wizardBackAndFinishCaption();
    void wizardGaps_data();
    void wizardGaps();
    void wizardBrowsing();
    void wizardPreview();
    void wizardNoSoundDevice();
    void wizardFinishCreatesProject_data();
    void wizardFinishCreatesProject();
    void wizardKeepsOpenProject();
    void wizardClosingCreatesNothing_data();
    void wizardClosingCreatesNothing();

    void versionLine_data();
    void versionLine();
    void aboutBox();

    void helpTopics_data();
    void helpTopics();
    void helpLinksStayInHelp();
    void helpFileMissing();
    void helpTopicMissing();
    void helpButtons_data();
    void helpButtons();
};

namespace {

// One sound preview for the whole run, as in the maker: opening and
// closing sound output for every test would only add waiting.
struct Shared {
    // The preview is constructed with these prompts, so any message the preview raises lands in
    // the record each test reads.
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd{prompts, reg};
    // A snapshot of the device list and selection at start. Setup restores them, because
    // soundDeviceBox and wizardNoSoundDevice overwrite both.
    QStringList names = snd.deviceNames;
    int device = snd.device;
};
// Only valid between initTestCase and cleanupTestCase; Setup dereferences it without a check.
Shared* shared = nullptr;

struct Setup {
    // The shared prompts are reset to a fresh object so queued files and old messages from an
    // earlier test cannot leak in. stopSound ends a preview left playing.
    Setup() : prompts(shared->prompts), snd(shared->snd)
    {
        prompts = ScriptedPrompts();
        snd.stopSound();
        snd.deviceNames = shared->names;
        snd.device = shared->device;
        // Questions the scripted dialogs have no queued answer for go to realDialogs; the pointer
        // is set here because realDialogs is declared after dialogs.
        dialogs.fallback = &realDialogs;
    }
    ProgramFolder folder;
    ScriptedPrompts& prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    SoundPreview& snd;
    // Built after folder, prompts, shell, dialogs and disc, which it takes; it must stay declared
    // below them.
    MakerParts parts{folder.path(), prompts, shell, dialogs, disc};
    // The dialogs as the maker shows them, for questions not scripted.
    MakerDialogs realDialogs{prompts, parts.fileDialogs, parts.folders, parts.settings,
                             [this]() -> SoundPreview& { return snd; }};
    Project& project = parts.project;
    ProjectCommands& commands = parts.projectCommands;

    // Writes a tone file into the photo folder, three seconds long unless told otherwise, and
    // returns its path.
    QString wav(const QString& name, double seconds = 3.0) { return writeToneWav(folder.photoDir() + name, seconds); }
};

// Every page of the wizard filled in; returns what was chosen.
NewProjectAnswers fillWizard(Setup& s, NewProjectWizard& w, const QString& project, const QStringList& photos)
{
    NewProjectAnswers chosen{project, s.folder.photo("bg.jpg", QSize(64, 48), Qt::darkBlue), false, s.wav("music.wav"),
                             photos};
    s.prompts.files.enqueue({chosen.projectFile});
    w.projectFileButton->click();
    s.prompts.files.enqueue({chosen.background});
    w.backgroundButton->click();
    s.prompts.files.enqueue({chosen.music});
    w.musicButton->click();
    s.prompts.files.enqueue(photos);
    w.photosButton->click();
    return chosen;
}

// Acts on the wizard that the next command shows, as the user would.
void runWizard(std::function<void(NewProjectWizard&)> act)
{
    QTimer::singleShot(0, [act] {
        auto* w = qobject_cast<NewProjectWizard*>(QApplication::activeModalWidget());
        if (!w) {
            // QFAIL returns only from this lambda; the failure is still recorded for the running
            // test.
            QFAIL("the wizard is not shown");
            return;
        }
        act(*w);
        if (w->isVisible()) // a failed check must not leave it open
            w->done(0);
    });
}

// Walks to a page with Next and Back, as the user does.
void walkTo(NewProjectWizard& w, int page)
{
    // Twelve clicks bound the walk if a page will not move, for example when Finish sends the user
    // back; going from page 0 to page 5 takes five Next clicks.
    for (int guard = 0; w.activePage() != page && guard < 12; ++guard)
        (w.activePage() < page ? w.nextButton : w.backButton)->click();
}

} // namespace

void TestMusicWindows::initTestCase()
{
    // Created once for the run; every Setup below depends on it.
    shared = new Shared;
}

void TestMusicWindows::cleanupTestCase()
{
    delete shared;
    shared = nullptr;
}

// ------------------------------------------------------------ music dialog

void TestMusicWindows::soundOkNeedsAFile()
{
    Setup s;
    // The music picker setup comes from the parts, so its name, filter and initial folder are the
    // maker's own.
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    d.show();
    auto* edit = control<QLineEdit>(d, "musicEdit");
    auto* play = control<QPushButton>(d, "playButton");
    QCOMPARE(d.windowTitle(), QString("Set Background Music"));
    QVERIFY(edit->text().isEmpty());
    QVERIFY(edit->isReadOnly());
    QVERIFY(!play->isEnabled());
    QCOMPARE(play->text(), QString("Play"));
    // Return presses OK, which is the default button.
    QTest::keyClick(&d, Qt::Key_Return); // OK is the Enter button
    QCOMPARE(s.prompts.messages.size(), 1);
    QCOMPARE(s.prompts.messages[0].caption, QString("Sound File Required"));
    QCOMPARE(s.prompts.messages[0].text, QString("You must select a valid sound file."));
    QCOMPARE(s.prompts.messages[0].icon, MsgIcon::Information);
    QVERIFY(d.isVisible());
    QVERIFY(!d.answer());
}

void TestMusicWindows::soundChosenAndTaken()
{
    Setup s;
    // Only existence counts: extension and content are not checked.
    const QString file = s.folder.photoDir() + "song.ogg";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    d.show();
    auto* browse = control<QPushButton>(d, "browseButton");
    auto* play = control<QPushButton>(d, "playButton");
    // Nothing is queued, so the picker comes back empty, as a cancelled one would.
    browse->click(); // cancelled: nothing changes
    QVERIFY(control<QLineEdit>(d, "musicEdit")->text().isEmpty());
    QVERIFY(!play->isEnabled());
    s.prompts.files.enqueue({file});
    browse->click();
    // The cancelled picker is recorded too, which makes this the second entry.
    QCOMPARE(s.prompts.dialogs.size(), 2);
    QCOMPARE(s.prompts.dialogs[1].name, QString("music"));
    QCOMPARE(s.prompts.dialogs[1].filter, QString("Wav Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3"));
    QCOMPARE(s.prompts.dialogs[1].defaultSuffix, QString("wav"));
    QCOMPARE(control<QLineEdit>(d, "musicEdit")->text(), file);
    QVERIFY(play->isEnabled());
    control<QPushButton>(d, "okButton")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(d.answer().has_value());
    QCOMPARE(*d.answer(), file);
    QVERIFY(s.prompts.messages.isEmpty());
}

void TestMusicWindows::soundPlayStopCaptions()
{
    Setup s;
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    auto* browse = control<QPushButton>(d, "browseButton");
    auto* play = control<QPushButton>(d, "playButton");
    s.prompts.files.enqueue({s.wav("a.wav")});
    browse->click();
    play->click();
    QCOMPARE(play->text(), QString("Stop"));
    // A nonzero stream id means a preview is running; orvsound_is_active reports its state.
    const uint32_t stream = s.snd.previewStream;
    QVERIFY(stream != 0);
    QCOMPARE(orvsound_is_active(stream), uint32_t(OS_ACTIVE_PLAYING));
    play->click();
    QCOMPARE(play->text(), QString("Play"));
    // Stop clears the id back to 0.
    QCOMPARE(s.snd.previewStream, 0u);
    // A play that fails still turns the caption; the sound preview has
    // reported it.
    const QString broken = s.folder.photoDir() + "broken.wav";
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF but no sound");
    f.close();
    s.prompts.files.enqueue({broken});
    browse->click();
    play->click();
    QCOMPARE(play->text(), QString("Stop"));
    QCOMPARE(s.prompts.messages.size(), 1);
    QCOMPARE(s.prompts.messages[0].caption, QString("Sound Error"));
}

void TestMusicWindows::soundClosingStopsPreview_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void TestMusicWindows::soundClosingStopsPreview()
{
    // 0 presses Cancel, 1 sends Esc and 2 closes the window.
    QFETCH(int, how);
    Setup s;
    const QString before = s.project.music();
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    d.show();
    // Esc and close only reach a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    s.prompts.files.enqueue({s.wav("a.wav")});
    control<QPushButton>(d, "browseButton")->click();
    control<QPushButton>(d, "playButton")->click();
    const uint32_t stream = s.snd.previewStream;
    QVERIFY(stream != 0);
    if (how == 0)
        control<QPushButton>(d, "cancelButton")->click();
    else if (how == 1)
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        d.close();
    QVERIFY(!d.isVisible());
    QVERIFY(!d.answer());
    QCOMPARE(s.snd.previewStream, 0u);
    // The old id is queried after the dialog has cleared its copy, to show the sound itself
    // stopped.
    QCOMPARE(orvsound_is_active(stream), uint32_t(OS_ACTIVE_STOPPED));
    // Leaving without OK leaves the project's music as it was.
    QCOMPARE(s.project.music(), before);
}

void TestMusicWindows::soundOkWhilePlaying()
{
    Setup s;
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    const QString file = s.wav("a.wav");
    s.prompts.files.enqueue({file});
    control<QPushButton>(d, "browseButton")->click();
    control<QPushButton>(d, "playButton")->click();
    QVERIFY(s.snd.previewStream != 0);
    // OK both answers with the file and stops the running preview.
    control<QPushButton>(d, "okButton")->click();
    QVERIFY(d.answer().has_value());
    QCOMPARE(*d.answer(), file);
    QCOMPARE(s.snd.previewStream, 0u);
}

void TestMusicWindows::soundFileVanished_data()
{
    QTest::addColumn<bool>("pressPlay");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("before Play") << true << "Invalid File"
                                 << "You must select a valid sound file to preview.";
    QTest::newRow("before OK") << false << "Sound File Required"
                               << "You must select a valid sound file.";
}

void TestMusicWindows::soundFileVanished()
{
    QFETCH(bool, pressPlay);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    Setup s;
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    d.show();
    const QString file = s.wav("a.wav");
    s.prompts.files.enqueue({file});
    control<QPushButton>(d, "browseButton")->click();
    QVERIFY(QFile::remove(file));
    auto* play = control<QPushButton>(d, "playButton");
    (pressPlay ? play : control<QPushButton>(d, "okButton"))->click();
    QCOMPARE(s.prompts.messages.size(), 1);
    QCOMPARE(s.prompts.messages[0].caption, caption);
    QCOMPARE(s.prompts.messages[0].text, text);
    QCOMPARE(s.prompts.messages[0].icon, MsgIcon::Information);
    QCOMPARE(play->text(), QString("Play"));
    QCOMPARE(s.snd.previewStream, 0u);
    QVERIFY(d.isVisible());
    QVERIFY(!d.answer());
}

void TestMusicWindows::soundSecondFileWhilePlaying()
{
    Setup s;
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    auto* browse = control<QPushButton>(d, "browseButton");
    auto* play = control<QPushButton>(d, "playButton");
    s.prompts.files.enqueue({s.wav("a.wav")});
    browse->click();
    play->click();
    const uint32_t first = s.snd.previewStream;
    s.prompts.files.enqueue({s.wav("b.wav")});
    browse->click();
    // Picking another file does not restart the preview, so the first stream goes on and the
    // button still reads Stop.
    QCOMPARE(s.snd.previewStream, first); // the first goes on
    QCOMPARE(orvsound_is_active(first), uint32_t(OS_ACTIVE_PLAYING));
    QCOMPARE(play->text(), QString("Stop"));
    play->click(); // stops the first
    QCOMPARE(s.snd.previewStream, 0u);
    QCOMPARE(orvsound_is_active(first), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(play->text(), QString("Play"));
}

// device 0 stands for no sound output and shows no selection (-1); any other device n selects row
// n-1, so device 2 selects "Headset" at row 1.
void TestMusicWindows::soundDeviceBox_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("selected");
    QTest::newRow("no output device") << QStringList() << 0 << -1;
    QTest::newRow("no-sound device with devices") << QStringList{"Speakers", "Headset"} << 0 << -1;
    QTest::newRow("first device") << QStringList{"Speakers", "Headset"} << 1 << 0;
    QTest::newRow("second device") << QStringList{"Speakers", "Headset"} << 2 << 1;
}

void TestMusicWindows::soundDeviceBox()
{
    QFETCH(QStringList, names);
    QFETCH(int, device);
    QFETCH(int, selected);
    Setup s;
    s.snd.deviceNames = names;
    s.snd.device = device;
    MusicDialog d(s.snd, s.prompts, s.parts.fileDialogs.music());
    auto* devices = control<QComboBox>(d, "deviceCombo");
    QCOMPARE(devices->count(), names.size());
    QCOMPARE(devices->currentIndex(), selected);
    QCOMPARE(s.snd.device, device); // opening changes nothing
    // Choosing a row writes row+1 back into the preview's device, so row 1 gives 2 and row 0 gives
    // 1.
    if (names.size() > 1) {
        devices->setCurrentIndex(1);
        QCOMPARE(s.snd.device, 2);
        devices->setCurrentIndex(0);
        QCOMPARE(s.snd.device, 1);
    }
    // Previews are still attempted whatever the box shows.
    s.prompts.files.enqueue({s.wav("a.wav")});
    control<QPushButton>(d, "browseButton")->click();
    control<QPushButton>(d, "playButton")->click();
    QCOMPARE(control<QPushButton>(d, "playButton")->text(), QString("Stop"));
}

// The queued lambda runs inside the modal loop that setMusic starts. A QVERIFY failing there only
// leaves the lambda, which is why shown is checked afterwards.
void TestMusicWindows::soundChosenThroughTheMainWindow()
{
    // As the maker wires it: Set Sound opens the dialog, OK gives the
    // project its music.
    Setup s;
    MainWindow win(s.project, s.commands, s.parts.albumCommands, s.parts.settings, s.parts.folders, s.prompts);
    // With the main window as owner, the dialog opens as its child, as checked inside the lambda.
    s.realDialogs.setOwner(&win);
    const QString file = s.wav("a.wav");
    bool shown = false;
    QTimer::singleShot(0, &win, [&] {
        auto* d = qobject_cast<MusicDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        shown = true;
        QCOMPARE(d->parentWidget(), &win);
        s.prompts.files.enqueue({file});
        control<QPushButton>(*d, "browseButton")->click();
        control<QPushButton>(*d, "okButton")->click();
    });
    QVERIFY(win.soundMenu()->actions().contains(win.actions()->setMusic));
    win.actions()->setMusic->trigger();
    QVERIFY(shown);
    QCOMPARE(s.project.music(), file);
    // A new music file leaves the project needing a save.
    QVERIFY(!s.project.isSaved());
}

// ------------------------------------------------------------------ wizard

void TestMusicWindows::wizardPages()
{
    Setup s;
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    w.show();
    QCOMPARE(w.windowTitle(), QString("New Project Wizard"));
    const QStringList titles = {"Welcome to the Project Wizard", "Project Name and Location",
                                "Photo Album Background Image",  "Photo Album Background Music",
                                "Add Photos to the Photo Album", "Create the Photo Album Project"};
    QCOMPARE(w.activePage(), 0);
    QVERIFY(!w.backButton->isEnabled());
    QCOMPARE(w.nextButton->text(), QString("Next"));
    QVERIFY(w.stretchRadio->isChecked());
    QVERIFY(!w.playButton->isEnabled());
    QVERIFY(!w.stopButton->isEnabled());
    // Six pages in order: Back is off only on page 0, and Next reads Finish only on page 5.
    for (int page = 0; page < NewProjectWizard::PageCount; ++page) {
        QCOMPARE(w.activePage(), page);
        QCOMPARE(w.pageTitles[page]->text(), titles[page]);
        QCOMPARE(w.pageTitles[page]->font().pixelSize(), 16);
        QVERIFY(w.pageTitles[page]->font().bold());
        QCOMPARE(w.nextButton->text(), QString(page == 5 ? "Finish" : "Next"));
        QCOMPARE(w.backButton->isEnabled(), page > 0);
        if (page < 5)
            w.nextButton->click();
    }
    // The focus is on the page's first control, or on the buttons.
    w.setActivePage(NewProjectWizard::NamePage);
    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(w.projectFileEdit));
}

void TestMusicWindows::wizardBackAndFinishCaption()
{
    Setup s;
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    w.nextButton->click();
    QVERIFY(w.backButton->isEnabled());
    w.backButton->click();
    QCOMPARE(w.activePage(), 0);
    QVERIFY(!w.backButton->isEnabled());
    // From page 4, one Next reaches the last page, where the button turns to Finish; Back turns it
    // into Next again.
    walkTo(w, NewProjectWizard::PhotosPage);
    w.nextButton->click();
    QCOMPARE(w.activePage(), 5);
    QCOMPARE(w.nextButton->text(), QString("Finish"));
    w.backButton->click();
    QCOMPARE(w.activePage(), 4);
    QCOMPARE(w.nextButton->text(), QString("Next"));
}

// filled counts how many pages, in order, were answered. Finish shows the message for the first
// gap and returns to that page; for example, filled 2 gives project file and background, so the
// music message appears and page 3 is shown. Photos are never added here.
void TestMusicWindows::wizardGaps_data()
{
    QTest::addColumn<int>("filled"); // how many pages, in order, have their answer
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::newRow("nothing") << 0 << "Need File Name"
                             << "You must select a file name and a location to save the file." << 1;
    QTest::newRow("file only") << 1 << "Need Background Image"
                               << "You need to select a background image file for the project." << 2;
    QTest::newRow("no music") << 2 << "Need Background Sound"
                              << "You need to select a background sound file for the project." << 3;
    QTest::newRow("no photos") << 3 << "Need Photos"
                               << "You need to add some photos to the project." << 4;
}

void TestMusicWindows::wizardGaps()
{
    QFETCH(int, filled);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, page);
    Setup s;
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    w.show();
    const QString project = s.folder.path() + "Projects/new.orv";
    if (filled >= 1) {
        s.prompts.files.enqueue({project});
        w.projectFileButton->click();
    }
    if (filled >= 2) {
        s.prompts.files.enqueue({s.folder.photo("bg.jpg")});
        w.backgroundButton->click();
    }
    if (filled >= 3) {
        s.prompts.files.enqueue({s.wav("m.wav")});
        w.musicButton->click();
    }
    // Next does not check the pages, which is why the walk reaches the last page with gaps; only
    // Finish checks them, and it raises exactly one message.
    walkTo(w, NewProjectWizard::FinishPage);
    w.nextButton->click(); // Finish
    QCOMPARE(s.prompts.messages.size(), 1);
    QCOMPARE(s.prompts.messages[0].caption, caption);
    QCOMPARE(s.prompts.messages[0].text, text);
    QCOMPARE(s.prompts.messages[0].icon, MsgIcon::Information);
    QCOMPARE(w.activePage(), page);
    QVERIFY(w.backButton->isEnabled());
    QCOMPARE(w.nextButton->text(), QString("Next"));
    QVERIFY(w.isVisible());
    QVERIFY(!w.answers());
    // Until Finish succeeds, no project file is written and the open project keeps no file name.
    QVERIFY(!QFile::exists(project));
    QVERIFY(s.project.file().isEmpty());
}

void TestMusicWindows::wizardBrowsing()
{
    Setup s;
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    // Set before browsing; the wizard leaves it, so the music picker opens there.
    s.parts.fileDialogs.music().initialDir = "/music/";
    const NewProjectAnswers chosen =
        fillWizard(s, w, s.folder.path() + "Projects/p.orv", {s.folder.photo("a.jpg"), s.folder.photo("b.jpg")});
    // One picker per browse button, in page order.
    QCOMPARE(s.prompts.dialogs.size(), 4);
    const ShownDialog& sd = s.prompts.dialogs[0];
    QCOMPARE(sd.name, QString("newProject"));
    QCOMPARE(sd.title, QString("Save As..."));
    QCOMPARE(sd.filter, QString("Orvella Project(*.orv)|*.orv"));
    QCOMPARE(sd.defaultSuffix, QString("orv"));
    QCOMPARE(sd.kind, FileDialogSetup::Save);
    QVERIFY(sd.confirmOverwrite);
    // The project file is picked through a Save dialog that confirms overwriting, starting in the
    // projects folder.
    QCOMPARE(sd.initialDir, s.parts.folders.projects());
    QCOMPARE(s.prompts.dialogs[1].name, QString("pictures"));
    QCOMPARE(s.prompts.dialogs[1].initialDir, s.parts.folders.backgrounds());
    QCOMPARE(s.prompts.dialogs[2].name, QString("music"));
    QCOMPARE(s.prompts.dialogs[2].initialDir, QString("/music/")); // the wizard sets none
    QCOMPARE(s.prompts.dialogs[3].name, QString("jpegPhotos"));
    QCOMPARE(w.projectFileEdit->text(), chosen.projectFile);
    QCOMPARE(w.backgroundEdit->text(), chosen.background);
    QCOMPARE(w.musicEdit->text(), chosen.music);
    QCOMPARE(w.photoList->count(), 2);
    // Cancelled dialogs change nothing; a second Add Photos appends.
    w.projectFileButton->click();
    QCOMPARE(w.projectFileEdit->text(), chosen.projectFile);
    s.prompts.files.enqueue({s.folder.photo("a.jpg")});
    w.photosButton->click();
    QCOMPARE(w.photoList->count(), 3);
    // A photo added again is appended as a duplicate, not merged.
    QCOMPARE(w.photoList->item(2)->text(), w.photoList->item(0)->text());
    // Finish answers with the files chosen, the project file kept.
    w.setActivePage(NewProjectWizard::FinishPage);
    w.nextButton->click();
    QVERIFY(w.answers().has_value());
    QCOMPARE(w.answers()->projectFile, chosen.projectFile);
    QCOMPARE(w.answers()->background, chosen.background);
    QCOMPARE(w.answers()->music, chosen.music);
}

// Play and Stop take turns being enabled: Play turns on once a file is chosen, and Stop turns on
// only while a preview runs.
void TestMusicWindows::wizardPreview()
{
    Setup s;
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    const QString a = s.wav("a.wav");
    s.prompts.files.enqueue({a});
    w.musicButton->click();
    QVERIFY(w.playButton->isEnabled());
    QVERIFY(!w.stopButton->isEnabled());
    w.playButton->click();
    QVERIFY(!w.playButton->isEnabled());
    QVERIFY(w.stopButton->isEnabled());
    const uint32_t stream = s.snd.previewStream;
    QVERIFY(stream != 0);
    // Choosing another file leaves the preview and Stop as they are.
    const QString b = s.wav("b.wav");
    s.prompts.files.enqueue({b});
    w.musicButton->click();
    QCOMPARE(s.snd.previewStream, stream);
    QVERIFY(w.stopButton->isEnabled());
    w.stopButton->click();
    QCOMPARE(s.snd.previewStream, 0u);
    QVERIFY(w.playButton->isEnabled());
    QVERIFY(!w.stopButton->isEnabled());
    // The file gone at preview time.
    QVERIFY(QFile::remove(b));
    // The file is gone, so Play shows a message and starts nothing; the buttons stay as Play on
    // and Stop off.
    w.playButton->click();
    QCOMPARE(s.prompts.messages.size(), 1);
    QCOMPARE(s.prompts.messages[0].caption, QString("Invalid File"));
    QCOMPARE(s.prompts.messages[0].text, QString("You must select a valid sound file to preview."));
    QVERIFY(w.playButton->isEnabled());
    QVERIFY(!w.stopButton->isEnabled());
}

void TestMusicWindows::wizardNoSoundDevice()
{
    Setup s;
    // Two devices with device 0 selected, meaning no output.
    s.snd.deviceNames = QStringList{"Speakers", "Headset"};
    s.snd.device = 0;
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    QCOMPARE(w.deviceCombo->count(), 2);
    QCOMPARE(w.deviceCombo->currentIndex(), -1);
    w.deviceCombo->setCurrentIndex(1);
    // The selection is written into the shared preview, not kept in the wizard.
    QCOMPARE(s.snd.device, 2); // for every later preview in the maker
}

void TestMusicWindows::wizardFinishCreatesProject_data()
{
    QTest::addColumn<QStringList>("names");
    // One row repeats a photo and the other has a line break in a name; both must survive saving
    // and reading back.
    QTest::newRow("the same photo twice") << QStringList{"a.jpg", "b.jpg", "a.jpg"};
    QTest::newRow("a name with a line break") << QStringList{"a.jpg", "two\nlines.jpg", "b.jpg"};
}

void TestMusicWindows::wizardFinishCreatesProject()
{
    // New Project Wizard as the maker runs it: the wizard gathers, Finish
    // hands the answers back, the project is made and saved.
    QFETCH(QStringList, names);
    Setup s;
    const QString project = s.folder.path() + "Projects/holiday.orv";
    QStringList photos;
    for (const QString& n : names)
        photos << s.folder.photo(n);
    QString background, music;
    // Queued before the command, which blocks in the wizard's modal loop until the lambda finishes
    // it.
    runWizard([&](NewProjectWizard& w) {
        fillWizard(s, w, project, photos);
        walkTo(w, NewProjectWizard::BackgroundPage);
        QTest::mouseClick(w.tiledRadio, Qt::LeftButton);
        walkTo(w, NewProjectWizard::FinishPage);
        w.nextButton->click();
        QVERIFY(s.prompts.messages.isEmpty());
        QVERIFY(!w.isVisible());
        QVERIFY(w.answers().has_value());
        QVERIFY(w.answers()->tiled);
        background = w.answers()->background;
        music = w.answers()->music;
    });
    // The command makes the project from the answers and saves it; with no project open before,
    // the delay comes out as 3000.
    s.commands.newProjectWithWizard();
    QCOMPARE(s.project.file(), project);
    QVERIFY(QFile::exists(project));
    QVERIFY(s.project.isSaved());
    QCOMPARE(s.project.background(), background);
    QVERIFY(s.project.backgroundTiled());
    QCOMPARE(s.project.music(), music);
    QCOMPARE(s.project.photos()->paths(), photos);
    QCOMPARE(s.project.delay(), 3000);
    // What was saved reads back the same, every name whole.
    MakerParts reread(s.folder.path(), s.prompts, s.shell, s.dialogs, s.disc);
    reread.projectCommands.openProject(project);
    QCOMPARE(reread.photos(), photos);
}

void TestMusicWindows::wizardKeepsOpenProject()
{
    // The open project's photos come first and its delay stays.
    Setup s;
    const QString a = s.folder.photo("A.jpg"), b = s.folder.photo("B.jpg"), c = s.folder.photo("C.jpg");
    // Two photos are put in the open project, and the scripted delay dialog answers 4500 to
    // choosePhotoDelay.
    s.parts.havePhotos({a, b});
    s.dialogs.delays.enqueue(4500);
    s.commands.choosePhotoDelay();
    QCOMPARE(s.project.delay(), 4500);

    const QString project = s.folder.path() + "Projects/second.orv";
    s.prompts.answers.enqueue(MsgAnswer::No); // the save prompt: go on without saving
    runWizard([&](NewProjectWizard& w) {
        fillWizard(s, w, project, {c});
        w.setActivePage(NewProjectWizard::FinishPage);
        w.nextButton->click();
        QVERIFY(w.answers().has_value());
    });
    s.commands.newProjectWithWizard();
    // The wizard's photo is appended after the open project's photos, and the delay is kept rather
    // than reset.
    QCOMPARE(s.project.photos()->paths(), (QStringList{a, b, c}));
    QCOMPARE(s.project.delay(), 4500);
    QCOMPARE(s.project.file(), project);
    // What was saved reads back the same.
    MakerParts reread(s.folder.path(), s.prompts, s.shell, s.dialogs, s.disc);
    reread.projectCommands.openProject(project);
    QCOMPARE(reread.photos(), (QStringList{a, b, c}));
    QCOMPARE(reread.project.delay(), 4500);
}

void TestMusicWindows::wizardClosingCreatesNothing_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

// Leaves the wizard, after every page is filled and a preview is running, by Cancel (0), Esc (1)
// or the close box (2).
void TestMusicWindows::wizardClosingCreatesNothing()
{
    QFETCH(int, how);
    Setup s;
    const QString a = s.folder.photo("A.jpg");
    // The open project has one photo beforehand, which must still be all it has afterwards.
    s.parts.havePhotos({a});
    NewProjectWizard w(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString project = s.folder.path() + "Projects/never.orv";
    fillWizard(s, w, project, {s.folder.photo("b.jpg")});
    w.playButton->click();
    QVERIFY(s.snd.previewStream != 0);
    w.setActivePage(NewProjectWizard::FinishPage);
    if (how == 0)
        w.cancelButton->click();
    else if (how == 1)
        QTest::keyClick(&w, Qt::Key_Escape);
    else
        w.close();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.answers());
    QVERIFY(!QFile::exists(project));
    QVERIFY(s.project.file().isEmpty());
    QCOMPARE(s.project.photos()->paths(), QStringList{a});
    QVERIFY(s.project.music().isEmpty());
    // Whichever way the wizard is left, its preview is stopped and the stream id cleared.
    QCOMPARE(s.snd.previewStream, 0u); // its preview ends with it
}

// ------------------------------------------------------------- About box

void TestMusicWindows::versionLine_data()
{
    // A version has four dotted parts: the first two make "Version", the third "Release" and the
    // fourth "Build". The last row shows values up to 65535 surviving fileVersion's split into ms
    // and ls and versionLine's rebuild.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("line");
    QTest::newRow("1.0.1.1") << "1.0.1.1"
                             << "Version: 1.0  Release 1  Build (1)";
    QTest::newRow("2.3.4.5") << "2.3.4.5"
                             << "Version: 2.3  Release 4  Build (5)";
    QTest::newRow("build 40000") << "1.0.1.40000"
                                 << "Version: 1.0  Release 1  Build (40000)";
    QTest::newRow("all high") << "65535.40000.32768.65535"
                              << "Version: 65535.40000  Release 32768  Build (65535)";
}

void TestMusicWindows::versionLine()
{
    QFETCH(QString, version);
    QFETCH(QString, line);
    uint32_t ms = 0, ls = 0;
    AboutDialog::fileVersion(version, &ms, &ls);
    QCOMPARE(AboutDialog::versionLine(ms, ls), line);
}

void TestMusicWindows::aboutBox()
{
    QStringList opened;
    // The callback records the address instead of opening it, so the click can be checked without
    // a browser.
    AboutDialog about("https://www.quillmont.example/orvella/", [&](const QString& a) { opened << a; });
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.windowTitle(), QString("About Orvella"));
    QCOMPARE(about.titleLabel->text(), QString("Orvella"));
    // The version compiled into the program, by the same rule.
    QCOMPARE(AboutDialog::programVersion().split('.').size(), 4);
    uint32_t ms = 0, ls = 0;
    AboutDialog::fileVersion(AboutDialog::programVersion(), &ms, &ls);
    QCOMPARE(about.versionLabel->text(), AboutDialog::versionLine(ms, ls));
    QVERIFY(about.creditsView->isReadOnly());
    QVERIFY(!about.creditsView->toPlainText().isEmpty());
    QTest::mouseClick(about.webAddressLabel, Qt::LeftButton);
    QCOMPARE(opened, QStringList{"https://www.quillmont.example/orvella/"});
    // Where the maker keeps things, whole on the screen however long the path.
    QVERIFY(about.foldersLabel->isHidden());
    const QString folders = "Projects, backgrounds and imports are kept in:\n/home/someone/.local/share/Quillmont/"
                            "Orvella/\nPreviews play from:\n/home/someone/.cache/Quillmont/Orvella/Preview/";
    about.showFolders(folders);
    QVERIFY(about.foldersLabel->isVisible());
    QCOMPARE(about.foldersLabel->text(), folders);
    // QTRY_VERIFY waits for the layout to settle, until the label is tall enough to show its whole
    // wrapped text at its width.
    QTRY_VERIFY(about.foldersLabel->height() >= about.foldersLabel->heightForWidth(about.foldersLabel->width()));
    QVERIFY(about.rect().contains(about.foldersLabel->geometry()));
    // The label must sit fully inside the box and above OK.
    QVERIFY(about.okButton->geometry().top() > about.foldersLabel->geometry().bottom());
    QTest::keyClick(&about, Qt::Key_Return);
    QVERIFY(!about.isVisible());
}

// ------------------------------------------------------------------- help

namespace {
// Adds a trailing slash when missing, so "/build/bin" and "/build/bin/" both give "/build/bin/";
// callers skip first when the variable is unset.
QString binDir()
{
    const QString dir = qEnvironmentVariable("ORV_BIN_DIR");
    return dir.endsWith('/') ? dir : dir + '/';
}
} // namespace

void TestMusicWindows::helpTopics_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("main window") << "root/default.html"
                                 << "Orvella Help"
                                 << "Compile Project to Folder";
    QTest::newRow("background") << "root/backdrop.html"
                                << "Choosing the Album Background"
                                << "Tile";
    QTest::newRow("music") << "root/bgsound.html"
                           << "Choosing the Background Music"
                           << "Playback Device";
    QTest::newRow("CD import") << "root/cdimport.html"
                               << "Importing Music from an Audio CD"
                               << "Import Track";
    QTest::newRow("wizard") << "root/projwiz.html"
                            << "The New Project Wizard"
                            << "Finish";
    QTest::newRow("timer") << "root/timer.html"
                           << "Setting the Photo Timer"
                           << "1000 = 1 second";
}

// Each row names a topic inside the help file in ORV_BIN_DIR, the page title it must show and a
// phrase its text must contain.
void TestMusicWindows::helpTopics()
{
    QFETCH(QString, topic);
    QFETCH(QString, title);
    QFETCH(QString, mentions);
    if (qEnvironmentVariable("ORV_BIN_DIR").isEmpty())
        QSKIP("ORV_BIN_DIR is not set; run through ctest");
    ScriptedPrompts prompts;
    HelpTopics help(binDir(), prompts);
    // The help file name is fixed, and it is looked for directly in the given folder.
    QCOMPARE(help.helpFile, binDir() + "orvbuild.qch");
    QWidget owner;
    owner.show();
    help.showTopic(topic, &owner);
    // When a message was raised, its text becomes the failure note.
    QVERIFY2(prompts.messages.isEmpty(), prompts.messages.isEmpty() ? "" : qPrintable(prompts.messages[0].text));
    HelpWindow* window = help.helpWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The help window is a top-level window owned by the widget that asked.
    QCOMPARE(window->parentWidget(), &owner);
    QVERIFY(window->isWindow());
    QVERIFY(window->currentAddress().endsWith("/" + topic));
    QCOMPARE(window->pageTitle(), title);
    QVERIFY(window->browser()->toPlainText().contains(mentions));
    // Every link on the page leads to a page in the help file.
    QString whyNot;
    // topicData gives empty data for a topic it cannot load and puts the reason in whyNot, which
    // becomes the failure note.
    for (const QString other :
         {"default.html", "projwiz.html", "backdrop.html", "bgsound.html", "cdimport.html", "timer.html"})
        QVERIFY2(!help.topicData("root/" + other, &whyNot).isEmpty(), qPrintable(whyNot));
    // The next topic, asked by another window, moves the help window there.
    QWidget second;
    second.show();
    // A second request from another owner reuses the same window and moves it to that owner.
    help.showTopic("root/timer.html", &second);
    QCOMPARE(help.helpWindow(), window);
    QCOMPARE(window->parentWidget(), &second);
    QVERIFY(window->currentAddress().endsWith("/root/timer.html"));
}

void TestMusicWindows::helpLinksStayInHelp()
{
    if (qEnvironmentVariable("ORV_BIN_DIR").isEmpty())
        QSKIP("ORV_BIN_DIR is not set; run through ctest");
    ScriptedPrompts prompts;
    HelpTopics help(binDir(), prompts);
    QWidget owner;
    owner.show();
    help.showTopic("root/timer.html", &owner);
    QTextBrowser* browser = help.helpWindow()->browser();
    browser->setFocus();
    // The first link of a page leads to the contents.
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    QVERIFY(help.helpWindow()->currentAddress().endsWith("/root/default.html"));
    QCOMPARE(help.helpWindow()->pageTitle(), QString("Orvella Help"));
    // Following the link adds to the browser's history, so Back is available.
    QVERIFY(browser->isBackwardAvailable());
}

// Needs no ORV_BIN_DIR: an empty temporary folder stands for a missing help file.
void TestMusicWindows::helpFileMissing()
{
    QTemporaryDir empty;
    ScriptedPrompts prompts;
    HelpTopics help(empty.path(), prompts);
    QWidget owner;
    help.showTopic("root/timer.html", &owner);
    // When the file cannot be opened, an error message is raised and no help window is created.
    QVERIFY(!help.helpWindow()); // no blank window
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages[0].caption, QString("Orvella Help"));
    QVERIFY(prompts.messages[0].text.contains("help file was not found"));
    QVERIFY(prompts.messages[0].text.contains(empty.path() + "/orvbuild.qch"));
    QCOMPARE(prompts.messages[0].icon, MsgIcon::Error);

    // A file of that name that is not a help file.
    QFile junk(empty.filePath("orvbuild.qch"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a help file");
    junk.close();
    // A file of the right name that cannot be read as help gives a second, different message.
    help.showTopic("root/timer.html", &owner);
    QVERIFY(!help.helpWindow());
    QCOMPARE(prompts.messages.size(), 2);
    QVERIFY(prompts.messages[1].text.contains("cannot be read"));
}

void TestMusicWindows::helpTopicMissing()
{
    if (qEnvironmentVariable("ORV_BIN_DIR").isEmpty())
        QSKIP("ORV_BIN_DIR is not set; run through ctest");
    ScriptedPrompts prompts;
    HelpTopics help(binDir(), prompts);
    QWidget owner;
    help.showTopic("root/nothing.html", &owner);
    QVERIFY(!help.helpWindow());
    QCOMPARE(prompts.messages.size(), 1);
    // A topic absent from the file names itself in the message and opens no window.
    QVERIFY(prompts.messages[0].text.contains("root/nothing.html"));
}

void TestMusicWindows::helpButtons_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("topic");
    QTest::newRow("main window") << "main"
                                 << "root/default.html";
    QTest::newRow("background dialog") << "bgset"
                                       << "root/backdrop.html";
    QTest::newRow("music dialog") << "sound"
                                  << "root/bgsound.html";
    QTest::newRow("project wizard") << "wizard"
                                    << "root/projwiz.html";
    QTest::newRow("timer dialog") << "timer"
                                  << "root/timer.html";
}

// The main window asks for help through its helpRequested signal, and the four dialogs through
// setHelp. Both routes lead to one lambda that records the topic and owner before showing it, and
// only the window named by the row is shown and asked.
void TestMusicWindows::helpButtons()
{
    QFETCH(QString, window);
    QFETCH(QString, topic);
    if (qEnvironmentVariable("ORV_BIN_DIR").isEmpty())
        QSKIP("ORV_BIN_DIR is not set; run through ctest");
    Setup s;
    HelpTopics help(binDir(), s.prompts);
    QStringList asked;
    QList<QWidget*> owners;
    auto showTopic = [&](const QString& t, QWidget* owner) {
        asked << t;
        owners << owner;
        help.showTopic(t, owner);
    };
    MainWindow win(s.project, s.commands, s.parts.albumCommands, s.parts.settings, s.parts.folders, s.prompts);
    connect(&win, &MainWindow::helpRequested, this, showTopic);
    BackgroundDialog bgset(s.prompts, s.parts.fileDialogs.pictures(), s.parts.folders.backgrounds(), &win);
    bgset.setHelp(showTopic);
    MusicDialog sound(s.snd, s.prompts, s.parts.fileDialogs.music(), &win);
    sound.setHelp(showTopic);
    NewProjectWizard wizard(s.snd, s.prompts, s.parts.fileDialogs, s.parts.folders, &win);
    wizard.setHelp(showTopic);
    PhotoDelayDialog timer(&win);
    timer.setHelp(showTopic);

    QWidget* owner = nullptr;
    if (window == "main") {
        win.show();
        win.actions()->help->trigger();
        owner = &win;
    } else if (window == "bgset") {
        bgset.show();
        control<QPushButton>(bgset, "helpButton")->click();
        owner = &bgset;
    } else if (window == "sound") {
        sound.show();
        control<QPushButton>(sound, "helpButton")->click();
        owner = &sound;
    } else if (window == "wizard") {
        wizard.show();
        wizard.helpButton->click();
        owner = &wizard;
    } else {
        timer.show();
        control<QPushButton>(timer, "helpButton")->click();
        owner = &timer;
    }
    // Exactly one request, with that window's topic and the window itself as owner.
    QCOMPARE(asked, QStringList{topic});
    QCOMPARE(owners, QList<QWidget*>{owner});
    QVERIFY(s.prompts.messages.isEmpty());
    QVERIFY(help.helpWindow());
    // The help window ends up owned by the window whose button was pressed.
    QCOMPARE(help.helpWindow()->parentWidget(), owner);
    QVERIFY(help.helpWindow()->currentAddress().endsWith("/" + topic));
}

QTEST_MAIN(TestMusicWindows)
#include "tst_musicwindows.moc"
