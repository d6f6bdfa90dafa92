// What viewer.exe's photo and background boxes say when Windows cannot
// show a picture: words first, the code after them.
#include <QtTest>

#include "PictureErrorText.h"

// Feeds win::pictureErrorText a result code and the system's own message text, and checks the
// sentence the viewer shows for it.
class TestPictureErrorText : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void everyImagingCodeHasWords();
};

void TestPictureErrorText::words_data()
{
    // hr is the failure code, systemText what the system's message table gave for it (empty when
    // it has none), and shown the expected words, each ending in the code in upper-case hex.
    QTest::addColumn<quint32>("hr");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("shown");
    // Known imaging codes get fixed words, whether or not the system has text; 0x88982F50 and
    // 0x88982F07 share the same words.
    QTest::newRow("no decoder for the file (text named .jpg)")
        << 0x88982F50u << ""
        << "it is not a picture that Windows can read (error 0x88982F50)";
    QTest::newRow("unknown image format") << 0x88982F07u << ""
                                          << "it is not a picture that Windows can read (error 0x88982F07)";
    QTest::newRow("bad header") << 0x88982F61u << ""
                                << "the file is damaged (error 0x88982F61)";
    QTest::newRow("bad stream data") << 0x88982F70u << ""
                                     << "the file is damaged (error 0x88982F70)";
    QTest::newRow("image size out of range") << 0x88982F51u << ""
                                             << "the picture is too large (error 0x88982F51)";
    // For system codes the viewer knows, its own words replace the system's sentence.
    QTest::newRow("out of memory")
        << 0x8007000Eu << "Not enough memory resources are available to complete this operation"
        << "there is not enough memory to show the picture (it may be too large) (error 0x8007000E)";
    QTest::newRow("end of file (a cut-off copy)") << 0x80070026u << "Reached the end of the file"
                                                  << "the file ends too soon (it may be incomplete) (error 0x80070026)";
    QTest::newRow("file gone") << 0x80070002u << "The system cannot find the file specified"
                               << "the file is missing (error 0x80070002)";
    QTest::newRow("disc taken out") << 0x80070015u << "The device is not ready"
                                    << "the drive is not ready (is the disc still in it?) (error 0x80070015)";
    // A code the viewer has no words for falls back to the system's text, followed by the code.
    QTest::newRow("other system error: the system's words")
        << 0x80070079u << "The semaphore timeout period has expired"
        << "The semaphore timeout period has expired (error 0x80070079)";
    // With no system text and no words of its own, the generic sentence is used.
    QTest::newRow("other imaging error, no system text") << 0x88982F8Au << ""
                                                         << "Windows could not decode the picture (error 0x88982F8A)";
    QTest::newRow("failure without any text") << 0x80004005u << ""
                                              << "Windows could not decode the picture (error 0x80004005)";
}

void TestPictureErrorText::words()
{
    QFETCH(quint32, hr);
    QFETCH(QString, systemText);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(win::pictureErrorText(hr, systemText.toStdString())), shown);
}

// The system's message table has no text for the imaging component's codes
// (that is how "error 0x88982F50" reached the box): each gets words here.
void TestPictureErrorText::everyImagingCodeHasWords()
{
    // All 256 codes of the imaging range are tried with no system text; each must end in its code
    // and carry more than ten characters before it, so a bare code fails. QString::number adds no
    // leading zeros, which does not matter here because every code starts with 8.
    for (quint32 hr = 0x88982F00u; hr <= 0x88982FFFu; ++hr) {
        const QString text = QString::fromStdString(win::pictureErrorText(hr));
        const QString code = " (error 0x" + QString::number(hr, 16).toUpper() + ")";
        QVERIFY2(text.endsWith(code) && text.size() > code.size() + 10, qPrintable(text));
    }
}

// No application object is made: the function under test only builds strings.
QTEST_APPLESS_MAIN(TestPictureErrorText)
#include "tst_pictureerrortext.moc"
