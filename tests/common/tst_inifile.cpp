/*
 * Tests IniFile, an INI reader and writer: text goes in through parse or load, is looked up
 * through value and the readString, readInteger and readBool helpers, and changes made by the
 * write helpers come back out through serialize or save. Lookups ignore letter case, and the last
 * key or section of a name wins. serialize always writes CR LF breaks and ends each section with
 * one empty line. A round trip of any input must reach a fixed point. A failed save must leave the
 * old file and no stray files behind.
 */
#include <QtTest>

#include "FileSizeLimit.h"
#include "IniFile.h"

using orv::IniFile;

// Each *_data slot fills the table that QTest feeds row by row to the slot of the same name.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void integers_data();
    void integers();
    void booleans_data();
    void booleans();
    void writeKeepsOrderAndReplacesInPlace();
    void writeFormFromEmpty();
    void lineBreakForms_data();
    void lineBreakForms();
    void unreadableInputNeverBreaks_data();
    void unreadableInputNeverBreaks();
    void saveKeepsOldFileWhenWriteFails();
};

// Each row: file text, section, key; expected presence and value.
void TestIniFile::lookup_data()
{
    // Each row gives the file text, the section and key to look up, whether the key is present,
    // and its value.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("[A]\r\nk=v\r\n") << "A"
                           << "k" << true << "v";
    QTest::newRow("case-insensitive section and key") << QByteArray("[Settings]\r\nPicDelay=1\r\n") << "SETTINGS"
                                                      << "picdelay" << true << "1";
    QTest::newRow("lower case key, spaces around =")
        << QByteArray("[Settings]\r\n  picdelay  =  4500  \r\n") << "Settings"
        << "PicDelay" << true << "4500";
    // K and k are the same key ignoring case, and the later line replaces the earlier one.
    QTest::newRow("last key occurrence wins") << QByteArray("[A]\r\nk=1\r\nK=2\r\n") << "A"
                                              << "k" << true << "2";
    // [a] replaces the whole of [A], so x, defined only in the first, is gone.
    QTest::newRow("last section occurrence wins") << QByteArray("[A]\r\nk=1\r\nx=9\r\n[a]\r\nk=2\r\n") << "A"
                                                  << "x" << false << "";
    QTest::newRow("empty value is present") << QByteArray("[A]\r\nk=\r\n") << "A"
                                            << "k" << true << "";
    QTest::newRow("absent key") << QByteArray("[A]\r\nother=1\r\n") << "A"
                                << "k" << false << "";
    // A line starting with ; is skipped, so even asking for the key ";k" finds nothing.
    QTest::newRow("comment skipped") << QByteArray("[A]\r\n;k=1\r\n") << "A"
                                     << ";k" << false << "";
    QTest::newRow("line without = matches nothing") << QByteArray("[A]\r\nk\r\n") << "A"
                                                    << "k" << false << "";
    // A key before any section header belongs to no section at all.
    QTest::newRow("before first section ignored") << QByteArray("k=1\r\n[A]\r\n") << "A"
                                                  << "k" << false << "";
    QTest::newRow("split at first =") << QByteArray("[A]\r\nk=a=b\r\n") << "A"
                                      << "k" << true << "a=b";
    QTest::newRow("section name trimmed") << QByteArray("[  A \t]\r\nk=1\r\n") << "A"
                                          << "k" << true << "1";
    // Tabs and other control bytes at the ends of a line are trimmed like spaces.
    QTest::newRow("control characters trimmed") << QByteArray("\t[A]\x01\r\n\x02k=v\x03\r\n") << "A"
                                                << "k" << true << "v";
    // "[B" has no closing bracket, so it is neither a section nor a key line, and k stays in A.
    QTest::newRow("bracket line needs both ends") << QByteArray("[A]\r\n[B\r\nk=1\r\n") << "A"
                                                  << "k" << true << "1";
}

void TestIniFile::lookup()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, value);
    IniFile ini;
    ini.parse(text.toStdString());
    const auto v = ini.value(section.toStdString(), key.toStdString());
    QCOMPARE(v.has_value(), present);
    if (present)
        QCOMPARE(QString::fromStdString(*v), value);
    // The default is returned only when the key is absent; a present but empty value gives "", not
    // "dflt".
    QCOMPARE(QString::fromStdString(ini.readString(section.toStdString(), key.toStdString(), "dflt")),
             present ? value : QStringLiteral("dflt"));
}

// The default, 3000, comes back whenever the text is not a whole integer in int range.
void TestIniFile::integers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "4500" << 4500;
    QTest::newRow("negative") << "-250" << -250;
    // 0x1388 = 5000; 0x, 0X and $ all introduce hexadecimal.
    QTest::newRow("0x") << "0x1388" << 5000;
    QTest::newRow("0X") << "0X1388" << 5000;
    QTest::newRow("dollar") << "$1388" << 5000;
    QTest::newRow("bare 0x is not hex") << "0x" << 3000;
    QTest::newRow("letters") << "abc" << 3000;
    QTest::newRow("empty") << "" << 3000;
    QTest::newRow("trailing junk") << "12ab" << 3000;
    QTest::newRow("inner space") << "1 2" << 3000;
    QTest::newRow("max") << "2147483647" << 2147483647;
    QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
    // Decimal overflow falls back to the default, while $FFFFFFFF is accepted as a 32-bit pattern
    // and reads as -1. Hex needing 33 bits, like 0x100000000, also falls back.
    QTest::newRow("overflow") << "2147483648" << 3000;
    QTest::newRow("huge") << "99999999999999999999999" << 3000;
    QTest::newRow("hex bit pattern") << "$FFFFFFFF" << -1;
    QTest::newRow("hex too wide") << "0x100000000" << 3000;
}

void TestIniFile::integers()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    IniFile ini;
    ini.parse("[Settings]\r\nPicDelay=" + value.toStdString() + "\r\n");
    QCOMPARE(ini.readInteger("Settings", "PicDelay", 3000), expected);
}

// Any non-zero integer is true, 0 is false, and text that is not an integer gives the default.
void TestIniFile::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "[S]\r\nTiledBg=1\r\n" << true;
    QTest::newRow("0") << "[S]\r\nTiledBg=0\r\n" << false;
    QTest::newRow("2 is true") << "[S]\r\nTiledBg=2\r\n" << true;
    QTest::newRow("yes is the default") << "[S]\r\nTiledBg=yes\r\n" << false;
    QTest::newRow("absent") << "[S]\r\n" << false;
}

void TestIniFile::booleans()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    IniFile ini;
    ini.parse(text.toStdString());
    QCOMPARE(ini.readBool("S", "TiledBg", false), expected);
}

void TestIniFile::writeKeepsOrderAndReplacesInPlace()
{
    IniFile ini;
    // The comment before the first section is dropped on output, while the line without = and the
    // empty line inside [B] are kept.
    ini.parse("; a comment\r\n[B]\r\nx=1\r\nnokey\r\ny=2\r\n\r\n[A]\r\nz=3\r\n");
    // Replaces x in place, keeping the section's and key's own spelling ("B", "x"), not the letter
    // case of the call.
    ini.writeString("b", "X", "10"); // existing key, other letter case
    ini.writeString("A", "new", "n");
    ini.writeString("C", "c", "");
    ini.writeInteger("C", "neg", -5);
    ini.writeBool("C", "t", true);
    // New keys go at the end of their section and new sections at the end of the file; true is
    // written as 1. [A] had no trailing empty line and [B] had one, yet each ends with exactly
    // one.
    QCOMPARE(QByteArray::fromStdString(ini.serialize()),
             QByteArray("[B]\r\nx=10\r\nnokey\r\ny=2\r\n\r\n[A]\r\nz=3\r\nnew=n\r\n\r\n"
                        "[C]\r\nc=\r\nneg=-5\r\nt=1\r\n\r\n"));
}

void TestIniFile::writeFormFromEmpty()
{
    IniFile ini;
    ini.writeString("autorun", "OPEN", "viewer");
    QCOMPARE(QByteArray::fromStdString(ini.serialize()), QByteArray("[autorun]\r\nOPEN=viewer\r\n\r\n"));
    IniFile none;
    // An empty IniFile serializes to nothing, not even an empty line.
    QCOMPARE(none.serialize(), std::string());
}

void TestIniFile::lineBreakForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF") << QByteArray("[A]\r\nk=v\r\nj=w\r\n");
    QTest::newRow("LF") << QByteArray("[A]\nk=v\nj=w\n");
    QTest::newRow("CR") << QByteArray("[A]\rk=v\rj=w\r");
    QTest::newRow("no final break") << QByteArray("[A]\r\nk=v\r\nj=w");
}

void TestIniFile::lineBreakForms()
{
    QFETCH(QByteArray, text);
    IniFile ini;
    ini.parse(text.toStdString());
    QCOMPARE(ini.readString("A", "k", ""), std::string("v"));
    QCOMPARE(ini.readString("A", "j", ""), std::string("w"));
    // CR, LF, CR LF and no final break all read the same, and output always uses CR LF.
    QCOMPARE(QByteArray::fromStdString(ini.serialize()), QByteArray("[A]\r\nk=v\r\nj=w\r\n\r\n"));
}

void TestIniFile::unreadableInputNeverBreaks_data()
{
    QTest::addColumn<QByteArray>("text");
    QByteArray binary;
    // 7919 is odd, so i * 7919 mod 256 runs through all 256 byte values in each block of 256:
    // every value appears 16 times.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xff));
    QTest::newRow("binary") << binary;
    QTest::newRow("jpeg header") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00", 14);
    QTest::newRow("invalid bytes") << QByteArray("[\xc3\x28]\r\n\xff\xfe=\x80\x81\r\n");
    QTest::newRow("only brackets") << QByteArray("[]\r\n[\r\n]\r\n=\r\n");
    // 8 MB on one line with no break at all.
    QTest::newRow("long line") << QByteArray(8 * 1024 * 1024, 'x');
}

void TestIniFile::unreadableInputNeverBreaks()
{
    QFETCH(QByteArray, text);
    IniFile ini;
    ini.parse(std::string_view(text.constData(), size_t(text.size())));
    // None of these texts holds a usable Settings section with PicDelay, so the default comes
    // back.
    QCOMPARE(ini.readInteger("Settings", "PicDelay", 3000), 3000);
    // What was read survives a write and a second read unchanged.
    IniFile again;
    // Serializing once may tidy the input; serializing the re-parsed result must then give the
    // same bytes again.
    again.parse(ini.serialize());
    QCOMPARE(again.serialize(), ini.serialize());
}

void TestIniFile::saveKeepsOldFileWhenWriteFails()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("p.ini").toStdString();
    IniFile ini;
    ini.writeString("A", "k", "old");
    QVERIFY(ini.save(path));
    ini.writeString("A", "k", std::string(64 * 1024, 'n'));
    std::string error;
    {
        // While full is alive, saving the 64 KB value fails; the limit ends before the file is
        // read back.
        FileSizeLimit full(4096);
        QVERIFY(!ini.save(path, &error));
    }
    // On failure save reports why through its optional string pointer.
    QVERIFY(!error.empty());
    IniFile back;
    QVERIFY(back.load(path));
    QCOMPARE(back.readString("A", "k", ""), std::string("old"));
    // Only p.ini is there, so the failed save left no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.ini"}); // no temporary left
}

// No application object is created; IniFile needs none.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
