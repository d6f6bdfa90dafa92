/*
 * Drives the background picture dialog, the photo timer dialog and the startup dialog through
 * their own controls, then checks what each one reports back. BgSetup builds the background dialog
 * over a temporary ProgramFolder and ScriptedPrompts. File pickers there return paths queued in
 * prompts.files, and message boxes are recorded in prompts.messages instead of being shown. Each
 * test reads those records together with answer() or choice. Each *_data slot fills a table whose
 * columns the test slot of the same name fetches row by row.
 */
#include <QtTest>
#include <QtWidgets>

#include "Controls.h"
#include "MakerFixture.h"
#include "Scripted.h"
#include "windows/BackgroundDialog.h"
#include "windows/PhotoDelayDialog.h"
#include "windows/StartupDialog.h"

class TestMakerDialogs : public QObject {
    Q_OBJECT
private slots:
    void backgroundNeedsAPicture();
    void backgroundChosenAndTiled();
    void backgroundPictureVanished();
    void backgroundCancel();
    void timerSteps_data();
    void timerSteps();
    void timerCancel();
    void opener_data();
    void opener();
    void openerCloseBoxMeansWizard();
};

namespace {
// The members are built in declaration order, and dialog comes last because it takes prompts, opd
// and folder.path(); moving it above them would hand it unbuilt members.
struct BgSetup {
    ProgramFolder folder;
    ScriptedPrompts prompts;
    // The picker setup allows several files and carries an initial folder of its own, yet
    // backgroundChosenAndTiled expects the picker to open in the dialog's Backgrounds folder
    // instead.
    FileDialogSetup opd{"pictures", FileDialogSetup::OpenMany,
                        {},         "All Images(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp",
                        {},         "/elsewhere/",
                        {},         false};
    BackgroundDialog dialog{prompts, opd, folder.path() + "Backgrounds/"};

    // T defaults to QPushButton, so button lookups need no template argument.
    template <typename T = QPushButton> T* find(const char* name) { return control<T>(dialog, name); }
};
} // namespace

// With nothing chosen, OK records one information message, leaves the dialog open and gives no
// answer.
void TestMakerDialogs::backgroundNeedsAPicture()
{
    BgSetup s;
    s.dialog.show();
    s.find("okButton")->click();
    QCOMPARE(s.prompts.messages.size(), 1);
    QCOMPARE(s.prompts.messages[0].caption, QString("Image Required"));
    QCOMPARE(s.prompts.messages[0].text, QString("You must select a valid image file."));
    QCOMPARE(s.prompts.messages[0].icon, MsgIcon::Information);
    QVERIFY(s.dialog.isVisible());
    QVERIFY(!s.dialog.answer());
}

void TestMakerDialogs::backgroundChosenAndTiled()
{
    BgSetup s;
    const QString a = s.folder.photo("a.jpg"), b = s.folder.photo("b.bmp");
    s.prompts.files.enqueue({a, b}); // several marked: the first counts
    s.dialog.show();
    // The picker returns the two queued paths, and the dialog records it under the name
    // "pictures".
    s.find("browseButton")->click();
    QCOMPARE(s.prompts.dialogs[0].name, QString("pictures"));
    QCOMPARE(s.prompts.dialogs[0].initialDir, s.folder.path() + "Backgrounds/");
    QCOMPARE(s.find<QLineEdit>("pictureEdit")->text(), a);
    QVERIFY(s.find<QLineEdit>("pictureEdit")->isReadOnly());
    // A real mouse click goes through the widget's event handling, which setChecked would skip.
    QTest::mouseClick(s.find<QRadioButton>("tiledRadio"), Qt::LeftButton);
    QTest::keyClick(&s.dialog, Qt::Key_Return); // OK is the Enter button
    QVERIFY(!s.dialog.isVisible());
    QVERIFY(s.dialog.answer().has_value());
    QCOMPARE(s.dialog.answer()->picture, a);
    QVERIFY(s.dialog.answer()->tiled);
    QVERIFY(s.prompts.messages.isEmpty());
}

// The file exists when it is picked and is removed before OK, so OK must check again at press
// time; the path stays in the edit.
void TestMakerDialogs::backgroundPictureVanished()
{
    BgSetup s;
    const QString a = s.folder.photo("a.jpg");
    s.prompts.files.enqueue({a});
    s.dialog.show();
    s.find("browseButton")->click();
    QFile::remove(a);
    s.find("okButton")->click();
    QCOMPARE(s.prompts.messages.size(), 1);
    QVERIFY(s.dialog.isVisible());
    QCOMPARE(s.find<QLineEdit>("pictureEdit")->text(), a);
    QVERIFY(!s.dialog.answer());
}

void TestMakerDialogs::backgroundCancel()
{
    // Each way of leaving (Cancel button, then Esc) gets a fresh fixture, so the first pass cannot
    // affect the second.
    for (bool escape : {false, true}) {
        BgSetup s;
        s.prompts.files.enqueue({s.folder.photo("a.jpg")});
        s.dialog.show();
        s.find("browseButton")->click();
        if (escape)
            QTest::keyClick(&s.dialog, Qt::Key_Escape);
        else
            s.find("cancelButton")->click();
        QVERIFY(!s.dialog.isVisible());
        QVERIFY(!s.dialog.answer());
    }
}

// The spin box steps by 500 within 2000 to 10000. A start outside that range is shown clamped and
// stepped from there: 1500 shows 2000 and Up gives 2500, while 60000 shows 10000 and Down gives
// 9500.
void TestMakerDialogs::timerSteps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shownAtStart");
    QTest::addColumn<int>("chosen");
    QTest::newRow("4500 up") << 4500 << int(Qt::Key_Up) << 4500 << 5000;
    QTest::newRow("4500 down") << 4500 << int(Qt::Key_Down) << 4500 << 4000;
    QTest::newRow("10000 up stays") << 10000 << int(Qt::Key_Up) << 10000 << 10000;
    QTest::newRow("2000 down stays") << 2000 << int(Qt::Key_Down) << 2000 << 2000;
    QTest::newRow("hand-edited 1500 shows the minimum") << 1500 << int(Qt::Key_Up) << 2000 << 2500;
    QTest::newRow("hand-edited 60000 shows the maximum") << 60000 << int(Qt::Key_Down) << 10000 << 9500;
}

void TestMakerDialogs::timerSteps()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, shownAtStart);
    QFETCH(int, chosen);
    PhotoDelayDialog d;
    d.setDelay(start);
    d.show();
    auto* spin = control<QSpinBox>(d, "delaySpin");
    // setDelay(start) may differ from what is shown, as in the clamped rows.
    QCOMPARE(spin->value(), shownAtStart);
    // Typing does nothing; only the arrows step.
    QTest::keyClicks(spin, "7");
    QCOMPARE(spin->value(), shownAtStart);
    QTest::keyClick(spin, Qt::Key(key));
    // The text is compared rather than value() so that a grouped form such as "10,000" would fail.
    QCOMPARE(spin->text(), QString::number(chosen)); // plain digits
    control<QPushButton>(d, "okButton")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(d.answer().has_value());
    QCOMPARE(*d.answer(), chosen);
}

void TestMakerDialogs::timerCancel()
{
    PhotoDelayDialog d;
    d.setDelay(4500);
    d.show();
    QTest::keyClick(control<QSpinBox>(d, "delaySpin"), Qt::Key_Up);
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QVERIFY(!d.answer());
}

// The table ends with a row that picks openLastRadio while it is disabled: the click has no effect
// and the preselected Wizard stays.
void TestMakerDialogs::opener_data()
{
    QTest::addColumn<bool>("canOpenLast");
    QTest::addColumn<QString>("pick"); // radio to click, empty: keep the preselection
    QTest::addColumn<StartChoice>("choice");
    QTest::newRow("preselected wizard") << false << "" << StartChoice::Wizard;
    QTest::newRow("open last") << true << "openLastRadio" << StartChoice::OpenLast;
    QTest::newRow("open last not offered") << false << "openLastRadio" << StartChoice::Wizard;
    QTest::newRow("blank") << true << "blankRadio" << StartChoice::Blank;
}

void TestMakerDialogs::opener()
{
    QFETCH(bool, canOpenLast);
    QFETCH(QString, pick);
    QFETCH(StartChoice, choice);
    StartupDialog d;
    d.setCanOpenLast(canOpenLast);
    d.show();
    // Open Last is offered exactly when setCanOpenLast was given true.
    QCOMPARE(d.openLastRadio->isEnabled(), canOpenLast);
    if (!pick.isEmpty())
        QTest::mouseClick(d.findChild<QRadioButton*>(pick), Qt::LeftButton);
    d.okButton->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.choice, choice);
}

// Blank is picked but the window is closed without OK, so choice falls back to Wizard.
void TestMakerDialogs::openerCloseBoxMeansWizard()
{
    StartupDialog d;
    d.setCanOpenLast(true);
    d.show();
    QTest::mouseClick(d.blankRadio, Qt::LeftButton);
    d.close(); // the close box, Alt+F4
    QVERIFY(!d.isVisible());
    QCOMPARE(d.choice, StartChoice::Wizard);
}

QTEST_MAIN(TestMakerDialogs)
#include "tst_makerdialogs.moc"
