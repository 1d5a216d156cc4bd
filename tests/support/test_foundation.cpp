/*
 * Checks the settings component TFoundation against a settings database kept inside a per-test
 * Sandbox. The tests cover its properties and root key, typed reads and writes, sections and
 * string lists, and scrambled secure values. They also cover a closed or broken store,
 * program-path and file-type registration, and update-client launching through an injected
 * launcher. Further tests cover the path helpers that derive data, temp and job folders from
 * stored options, and the DriveLetterStore round trip. Each test builds its Sandbox before any
 * component, so by C++ rules every component is destroyed before its sandbox.
 */
#include "platform/specialfolders.h"
#include "support/apppaths.h"
#include "support/driveletterstore.h"
#include "support/foundation.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using cv::SettingsDb;
using cv::TFoundation;

namespace {

// Section holding the general options; most reads and writes in these tests go to it.
const QString kOptions = QStringLiteral("Options");
// Root key that Open is expected to report as BaseRegKeyPath for the suite name Core sets; the
// trailing backslash lets raw() append a section name directly.
const QString kBase = QStringLiteral("Software\\KAVRENT\\Corvane Backup v5\\");

// A component as both main forms set it up.
struct Core
{
    // Configured and opened by the constructor, so tests can use it at once.
    TFoundation core;
    // Filled by the injected launcher instead of starting a process, so LaunchUpdateClient can be
    // checked by comparing this list.
    QList<QStringList> launched; // program followed by its arguments

    // Properties are set before Open because the root key only exists after Open; the Properties
    // test shows BaseRegKeyPath empty until then.
    Core()
    {
        core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
        core.SetAppShortName(QStringLiteral("corvane"));
        core.SetAppUID(cv::kProductAppUID);
        core.SetAppFirm(QStringLiteral("KAVRENT"));
        // Returning true makes the component see every launch as successful without any process
        // being started.
        core.SetLauncher([this](const QString& program, const QStringList& args) {
            launched.append(QStringList{program} + args);
            return true;
        });
        // The result is not checked here; tests that use Core rely on Open succeeding in a fresh
        // sandbox.
        core.Open();
    }
};

// Reads a stored value through its own SettingsDb, bypassing TFoundation, so tests can inspect how
// a value was stored (type, raw bytes); an empty optional means the value is absent.
std::optional<cv::SettingsValue> raw(const QString& section, const QString& ident)
{
    SettingsDb db;
    return db.value(kBase + section, ident);
}

} // namespace

// A component that was never opened must still answer its properties, and its root key must stay
// empty until Open.
TEST(Foundation, Properties)
{
    cvtest::Sandbox sb;
    TFoundation core;
    EXPECT_EQ(core.AppUID(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(core.AppFirm(), QStringLiteral("KAVRENT"));
    EXPECT_TRUE(core.BaseRegKeyPath().isEmpty());

    core.SetAppShortName(QStringLiteral("corvanebackup"));
    // The short name is cut to its first eight characters: the 13-character "corvanebackup"
    // becomes "corvaneb".
    EXPECT_EQ(core.AppShortName(), QStringLiteral("corvaneb"));

    // Accepts only an uppercase, braced GUID in 8-4-4-4-12 form.
    const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    // Setting an empty UID makes the component generate a new one; two such calls must give two
    // different GUIDs.
    core.SetAppUID(QString());
    const QString first = core.AppUID();
    core.SetAppUID(QString());
    EXPECT_TRUE(guid.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(guid.match(core.AppUID()).hasMatch());
    EXPECT_NE(first, core.AppUID());

    core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
    ASSERT_TRUE(core.Open());
    EXPECT_EQ(core.BaseRegKeyPath(), kBase);
    // The key is checked through a separate SettingsDb, so it must really be in the store and not
    // only in the component.
    EXPECT_TRUE(SettingsDb().keyExists(kBase)) << "Open creates the root key";
}

// Shows how plain values are stored and how strictly they are parsed back.
TEST(Foundation, StringsIntegersAndBooleans)
{
    cvtest::Sandbox sb;
    Core c;
    TFoundation& core = c.core;

    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("Missing"), QStringLiteral("def")),
              QStringLiteral("def"));
    // An empty string is stored as a Text value, yet ReadString treats it like a missing value and
    // returns the default.
    ASSERT_TRUE(core.WriteString(kOptions, QStringLiteral("Empty"), QString()));
    ASSERT_TRUE(raw(kOptions, QStringLiteral("Empty")));
    EXPECT_EQ(raw(kOptions, QStringLiteral("Empty"))->type, cv::ValueType::Text);
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("Empty"), QStringLiteral("def")),
              QStringLiteral("def"));
    ASSERT_TRUE(core.WriteString(QStringLiteral("MediaSet\\3"), QStringLiteral("Folder"),
                                 QStringLiteral("T:\\Backups\\")));
    // Section path and value name are matched without regard to case.
    EXPECT_EQ(core.ReadString(QStringLiteral("mediaset\\3"), QStringLiteral("FOLDER"), {}),
              QStringLiteral("T:\\Backups\\"));

    // Integers and booleans are stored as decimal text, with true as "1" and false as "0".
    ASSERT_TRUE(core.WriteInteger(kOptions, QStringLiteral("Neg"), -1));
    EXPECT_EQ(raw(kOptions, QStringLiteral("Neg"))->text(), QStringLiteral("-1"));
    ASSERT_TRUE(core.WriteBool(kOptions, QStringLiteral("Flag"), true));
    EXPECT_EQ(raw(kOptions, QStringLiteral("Flag"))->text(), QStringLiteral("1"));
    ASSERT_TRUE(core.WriteBool(kOptions, QStringLiteral("Flag0"), false));
    EXPECT_EQ(raw(kOptions, QStringLiteral("Flag0"))->text(), QStringLiteral("0"));

    struct Case
    {
        const char* stored;
        int integer;  // ReadInteger with default 7
        bool boolean; // ReadBool with default true
    };
    // ReadInteger accepts only a whole, plain decimal within 32-bit range; trailing letters, empty
    // text, a leading space, hex notation and 2147483648 all fall back to the default 7. Only "0"
    // reads as false; because the default is true, the unparsable rows cannot tell a parsed true
    // from the default.
    const Case cases[] = {
        {"14", 14, true},
        {"-1", -1, true},
        {"0", 0, false},
        {"2", 2, true},
        {"12ab", 7, true},
        {"", 7, true},
        {" 5", 7, true},
        {"0x10", 7, true},
        {"2147483647", 2147483647, true},
        {"2147483648", 7, true},
        {"-2147483648", -2147483647 - 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        // Each case overwrites the same value, so every read sees only the current case.
        ASSERT_TRUE(core.WriteString(kOptions, QStringLiteral("N"), QString::fromLatin1(k.stored)));
        EXPECT_EQ(core.ReadInteger(kOptions, QStringLiteral("N"), 7), k.integer);
        EXPECT_EQ(core.ReadBool(kOptions, QStringLiteral("N"), true), k.boolean);
    }
    EXPECT_FALSE(core.ReadBool(kOptions, QStringLiteral("Missing"), false));
    EXPECT_TRUE(core.ReadBool(kOptions, QStringLiteral("Missing"), true));
    // A value of another type reads as missing.
    ASSERT_TRUE(core.WriteStringList(kOptions, QStringLiteral("L"), {QStringLiteral("5")}));
    // A string-list value does not satisfy an integer or string read, which return their defaults.
    EXPECT_EQ(core.ReadInteger(kOptions, QStringLiteral("L"), 3), 3);
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("L"), QStringLiteral("d")), QStringLiteral("d"));
}

// Covers section enumeration, deletion, erasure and string lists.
TEST(Foundation, SectionsAndLists)
{
    cvtest::Sandbox sb;
    Core c;
    TFoundation& core = c.core;

    QStringList list{QStringLiteral("keep")};
    // Reading a missing section leaves the caller's list untouched.
    core.ReadSection(QStringLiteral("Spooler"), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("keep")});

    core.WriteString(QStringLiteral("Spooler"), QStringLiteral("Job2"), QStringLiteral("x"));
    core.WriteString(QStringLiteral("Spooler"), QStringLiteral("Job1"), QStringLiteral("x"));
    core.WriteString(QStringLiteral("Spooler\\Sub"), QStringLiteral("Deep"), QStringLiteral("x"));
    // Later the list is replaced by the section's value names in write order (Job2 before Job1);
    // the subkey Sub and its value Deep are not listed, and the section name matches in any case.
    core.ReadSection(QStringLiteral("SPOOLER"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Job2"), QStringLiteral("Job1")}));

    // DeleteValue also reports success when the value or its whole section is already gone.
    EXPECT_TRUE(core.DeleteValue(QStringLiteral("Spooler"), QStringLiteral("job2")));
    EXPECT_TRUE(core.DeleteValue(QStringLiteral("Spooler"), QStringLiteral("job2")));
    EXPECT_TRUE(core.DeleteValue(QStringLiteral("NoSection"), QStringLiteral("x")));
    core.ReadSection(QStringLiteral("Spooler"), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("Job1")});

    // Erasing a section removes its subkeys too, but not the root key above it.
    EXPECT_TRUE(core.EraseSection(QStringLiteral("Spooler")));
    EXPECT_FALSE(SettingsDb().keyExists(kBase + QStringLiteral("Spooler\\Sub")));
    EXPECT_TRUE(SettingsDb().keyExists(kBase)) << "only the section goes";

    // String lists: empty list round trip, and the section key is created on read.
    ASSERT_TRUE(core.WriteStringList(QStringLiteral("MRU"), QStringLiteral("Restore"), {}));
    // An empty list is stored as a single zero byte.
    EXPECT_EQ(raw(QStringLiteral("MRU"), QStringLiteral("Restore"))->data, QByteArray(1, '\0'));
    list = QStringList{QStringLiteral("stale")};
    // The read replaces the stale contents, giving an empty list.
    core.ReadStringList(QStringLiteral("MRU"), QStringLiteral("Restore"), list);
    EXPECT_TRUE(list.isEmpty());

    // Spaces, a backslash path, a tab and non-Latin letters must all survive the round trip.
    const QStringList items{QStringLiteral("C:\\a b\\x.egg"), QStringLiteral("Ä\tö")};
    ASSERT_TRUE(core.WriteStringList(QStringLiteral("MRU"), QStringLiteral("Reports"), items));
    core.ReadStringList(QStringLiteral("mru"), QStringLiteral("reports"), list);
    EXPECT_EQ(list, items);

    // Unlike ReadSection, ReadStringList on a missing section empties the list and creates the
    // section key.
    core.ReadStringList(QStringLiteral("NewSection"), QStringLiteral("X"), list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(SettingsDb().keyExists(kBase + QStringLiteral("NewSection")));
}

// Secure values are scrambled into a fixed binary slot; secure strings are stored as text with no
// length limit.
TEST(Foundation, SecureValues)
{
    cvtest::Sandbox sb;
    Core c;
    TFoundation& core = c.core;
    const QString set = QStringLiteral("MediaSet\\1");

    // The values run from one character to 183 and include multi-byte characters, all of which
    // must fit the slot.
    const QString values[] = {QStringLiteral("a"), QStringLiteral("ftp.example.org"),
                              QStringLiteral("Pässwört €"), QString(183, QLatin1Char('x')),
                              QStringLiteral("日本")};
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        ASSERT_TRUE(core.WriteSecureValue(set, QStringLiteral("FtpPassword"), v));
        const auto slot = raw(set, QStringLiteral("FtpPassword"));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->type, cv::ValueType::Binary);
        // Every secure value fills a 255-byte slot, whatever its length.
        EXPECT_EQ(slot->data.size(), 255);
        EXPECT_FALSE(slot->data.contains(v.toUtf8())) << "stored in clear";
        EXPECT_EQ(core.ReadSecureValue(set, QStringLiteral("FtpPassword")), v);
    }

    // The loop below rejects 256 and 300 characters outright, and 200 characters because their
    // scrambled form exceeds the slot, although 183 fit; each rejected write keeps "old".
    ASSERT_TRUE(core.WriteSecureValue(set, QStringLiteral("FtpPassword"), QStringLiteral("old")));
    // 256 characters, and a value whose scrambled form exceeds the slot, leave the old one.
    for (int n : {256, 300, 200}) {
        EXPECT_FALSE(core.WriteSecureValue(set, QStringLiteral("FtpPassword"), QString(n, QLatin1Char('y'))));
        EXPECT_EQ(core.ReadSecureValue(set, QStringLiteral("FtpPassword")), QStringLiteral("old"));
    }

    // An empty value is stored as 255 zero bytes and reads back empty, as do a missing value and a
    // missing section.
    ASSERT_TRUE(core.WriteSecureValue(set, QStringLiteral("FtpUsername"), QString()));
    EXPECT_EQ(raw(set, QStringLiteral("FtpUsername"))->data, QByteArray(255, '\0'));
    EXPECT_EQ(core.ReadSecureValue(set, QStringLiteral("FtpUsername")), QString());
    EXPECT_EQ(core.ReadSecureValue(set, QStringLiteral("Missing")), QString());
    EXPECT_EQ(core.ReadSecureValue(QStringLiteral("NoSection"), QStringLiteral("x")), QString());

    // A foreign binary value without any zero byte is read within its bounds.
    SettingsDb().setValue(kBase + set,
                          cv::SettingsValue::fromBytes(QStringLiteral("Odd"), QByteArray(400, 'A')));
    core.ReadSecureValue(set, QStringLiteral("Odd"));

    // Secure strings have no length limit; empty stays empty.
    const QString longPassword = QString(1000, QLatin1Char('k')) + QStringLiteral("ß");
    ASSERT_TRUE(core.WriteSecureString(kOptions, QStringLiteral("Encryption"), longPassword));
    EXPECT_EQ(raw(kOptions, QStringLiteral("Encryption"))->type, cv::ValueType::Text);
    EXPECT_EQ(core.ReadSecureString(kOptions, QStringLiteral("Encryption")), longPassword);
    ASSERT_TRUE(core.WriteSecureString(kOptions, QStringLiteral("EC2"), QString()));
    EXPECT_EQ(core.ReadSecureString(kOptions, QStringLiteral("EC2")), QString());

    // Two components with the same key read each other's values; the seed does not matter.
    TFoundation other;
    other.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
    other.SetAppUID(QString());
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(other.ReadSecureValue(set, QStringLiteral("FtpPassword")), QStringLiteral("old"));
    EXPECT_EQ(other.ReadSecureString(kOptions, QStringLiteral("Encryption")), longPassword);
}

// Reads and writes on a closed store, and moving a key tree between suite versions.
TEST(Foundation, ClosedStoreReadsDefaultsAndMoveKeyWorks)
{
    cvtest::Sandbox sb;
    Core c;
    TFoundation& core = c.core;
    ASSERT_TRUE(core.WriteString(kOptions, QStringLiteral("A"), QStringLiteral("1")));
    // Plants an older suite's option directly so MoveKey has something to carry over.
    SettingsDb().setValue(
        QStringLiteral("Software\\KAVRENT\\Corvane Backup v4\\Options"),
        cv::SettingsValue::fromText(QStringLiteral("DataPath"), QStringLiteral("T:\\v4\\")));

    // Once closed, reads return their defaults and writes fail.
    core.CloseStore();
    EXPECT_FALSE(core.IsOpen());
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(core.WriteString(kOptions, QStringLiteral("B"), QStringLiteral("2")));
    // MoveKey works while the store is closed and replaces the destination tree: after reopening,
    // DataPath from the older tree is present and A is gone.
    EXPECT_TRUE(core.MoveKey(QStringLiteral("Software\\KAVRENT\\Corvane Backup v4"),
                             QStringLiteral("Software\\KAVRENT\\Corvane Backup v5")));
    ASSERT_TRUE(core.ReopenStore());
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("DataPath"), {}), QStringLiteral("T:\\v4\\"));
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("A"), QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("B"), QStringLiteral("never")),
              QStringLiteral("never"));

    // Source and destination differ only in case, so they name the same key; the move is refused
    // and the data stays in place.
    EXPECT_FALSE(core.MoveKey(QStringLiteral("Software\\KAVRENT\\Corvane Backup v5"),
                              QStringLiteral("software\\kavrent\\corvane backup V5")));
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("DataPath"), {}), QStringLiteral("T:\\v4\\"));
}

// A store file that is not a database must leave every operation harmless.
TEST(Foundation, BrokenStoreGivesDefaults)
{
    cvtest::Sandbox sb;
    // Forty copies of a text line make a file that SQLite cannot open as a database.
    sb.writeFile(QStringLiteral("hkcu.sqlite"),
                 QByteArray("not a database at all, just some text\n").repeated(40));
    TFoundation core;
    core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
    cv::StoreError e;
    // The error is reported through the out parameter and through LastError alike.
    EXPECT_FALSE(core.Open(&e));
    EXPECT_EQ(e.code, cv::StoreError::NotADatabase);
    EXPECT_EQ(core.LastError().code, cv::StoreError::NotADatabase);
    EXPECT_EQ(core.ReadString(kOptions, QStringLiteral("DataPath"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(core.ReadInteger(kOptions, QStringLiteral("X"), 5), 5);
    EXPECT_FALSE(core.WriteString(kOptions, QStringLiteral("X"), QStringLiteral("1")));
    EXPECT_FALSE(core.WriteSecureValue(kOptions, QStringLiteral("X"), QStringLiteral("1")));
    EXPECT_EQ(core.ReadSecureValue(kOptions, QStringLiteral("X")), QString());
}

// Registration of the program path and of file types.
TEST(Foundation, Registrations)
{
    cvtest::Sandbox sb;
    Core c;
    TFoundation& core = c.core;

    // The path is stored under the firm's Common key, with the short name as value name, in
    // drive-letter form ending with this test program's name.
    ASSERT_TRUE(core.RegisterProgramPath());
    const auto path =
        SettingsDb().value(QStringLiteral("Software\\KAVRENT\\Common"), QStringLiteral("corvane"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->text().startsWith(QStringLiteral("C:\\"))) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("\\support_test_foundation")));

    // With false as fourth argument, only a shared-MIME package file is written, and no
    // applications folder appears; the description is XML-escaped.
    core.RegisterFileType(QStringLiteral(".egg"),
                          QStringLiteral("Corvane Backup-Wiederherstellungsindex <&>"), {}, false, 1);
    QFile xml(sb.path(QStringLiteral("home/.local/share/mime/packages/kavrent-corvane-egg.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<glob pattern=\"*.egg\"/>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Wiederherstellungsindex &lt;&amp;&gt;")));
    EXPECT_TRUE(text.contains(QStringLiteral("type=\"application/x-kavrent-corvane-egg\"")));
    EXPECT_FALSE(QFileInfo::exists(sb.path(QStringLiteral("home/.local/share/applications"))));

    // The extension is accepted without a leading dot; with true as fourth argument a desktop
    // entry is also written.
    core.RegisterFileType(QStringLiteral("mrl"), QStringLiteral("Link"), QStringLiteral("Öffnen"), true, 2);
    EXPECT_TRUE(QFileInfo::exists(
        sb.path(QStringLiteral("home/.local/share/mime/packages/kavrent-corvane-mrl.xml"))));
    EXPECT_TRUE(QFileInfo::exists(
        sb.path(QStringLiteral("home/.local/share/applications/kavrent-corvane-mrl.desktop"))));

    // Extensions that would escape the folder or the glob are refused quietly.
    const int before =
        int(QDir(sb.path(QStringLiteral("home/.local/share/mime/packages"))).entryList(QDir::Files).size());
    for (const char* bad : {"", ".", "../x", "a*b", "a b"})
        core.RegisterFileType(QString::fromLatin1(bad), QStringLiteral("x"), {}, false, 0);
    EXPECT_EQ(QDir(sb.path(QStringLiteral("home/.local/share/mime/packages"))).entryList(QDir::Files).size(),
              before);
}

// LaunchUpdateClient chooses between starting the client, opening a file, and opening the update
// web page.
TEST(Foundation, LaunchUpdateClient)
{
    cvtest::Sandbox sb;
    const QString key = QStringLiteral("Software\\KAVRENT\\Corvane Update");
    const QString exe = sb.writeFile(QStringLiteral("upd/client"), "#!/bin/sh\n");
    // Owner-execute permission makes this script the executable client; readme.txt stays a plain
    // file.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString doc = sb.writeFile(QStringLiteral("upd/readme.txt"), "x");

    struct Case
    {
        const char* name;
        QString client; // empty: no value
        QStringList expected;
    };
    const QString page = TFoundation::UpdateWebPage();
    // No client value, or a client that does not exist, opens the web page with xdg-open. An
    // executable client is started directly, even when given as a C: path with backslashes. Any
    // other file is opened with xdg-open.
    const Case cases[] = {
        {"no update product", {}, {QStringLiteral("xdg-open"), page}},
        {"client missing", sb.path(QStringLiteral("upd/gone")), {QStringLiteral("xdg-open"), page}},
        {"program", exe, {exe}},
        {"program in Windows form",
         QStringLiteral("C:") + QString(exe).replace(QLatin1Char('/'), QLatin1Char('\\')),
         {exe}},
        {"other file", doc, {QStringLiteral("xdg-open"), doc}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Removing the key each round keeps one case's client value out of the next.
        SettingsDb().deleteKey(key);
        if (!k.client.isEmpty())
            SettingsDb().setValue(key, cv::SettingsValue::fromText(QStringLiteral("Client"), k.client));
        // A new Core per case starts with an empty launched list, so exactly one recorded launch
        // is expected.
        Core c;
        EXPECT_EQ(c.core.UpdateClientKey(), key);
        EXPECT_TRUE(c.core.LaunchUpdateClient());
        EXPECT_EQ(c.launched, QList<QStringList>{k.expected});
    }
}

// Path helpers read DataPath and TempPath from the options section and fall back to platform
// folders.
TEST(AppPaths, DataTempAndJobFolder)
{
    cvtest::Sandbox sb;
    Core c;
    TFoundation& core = c.core;
    const QString roaming = cv::platform::specialFolder(cv::platform::SpecialFolder::RoamingAppData);
    ASSERT_FALSE(roaming.isEmpty());
    // Without stored options, the data path lies below the roaming folder, the job folder is its
    // Config subfolder, and the temp path is the platform temp folder.
    EXPECT_EQ(cv::dataPath(core), roaming + QStringLiteral("KAVRENT\\Corvane Backup\\"));
    EXPECT_EQ(cv::jobFolder(core), roaming + QStringLiteral("KAVRENT\\Corvane Backup\\Config\\"));
    EXPECT_EQ(cv::tempPath(core), cv::platform::specialFolder(cv::platform::SpecialFolder::Temp));

    struct Case
    {
        const char* in;
        const char* out;
    };
    // A stored path ends with exactly one backslash after reading: "T:\Data" gains one, runs of
    // backslashes collapse to one, and "T:" becomes "T:\".
    for (const Case k :
         {Case{"T:\\Data", "T:\\Data\\"}, Case{"T:\\Data\\", "T:\\Data\\"},
          Case{"T:\\Data\\\\", "T:\\Data\\"}, Case{"T:\\Data\\\\\\", "T:\\Data\\"}, Case{"T:", "T:\\"}}) {
        SCOPED_TRACE(k.in);
        core.WriteString(kOptions, QStringLiteral("DataPath"), QString::fromLatin1(k.in));
        core.WriteString(kOptions, QStringLiteral("TempPath"), QString::fromLatin1(k.in));
        EXPECT_EQ(cv::dataPath(core), QString::fromLatin1(k.out));
        EXPECT_EQ(cv::tempPath(core), QString::fromLatin1(k.out));
    }

    core.WriteString(kOptions, QStringLiteral("DataPath"), QStringLiteral("T:\\Corvane Backup"));
    // The test takes the part of CORVANE_DRIVES after its last '=' as the local folder behind
    // drive T: and expects the created Config folder beneath it.
    ASSERT_TRUE(cv::createJobFolder(core));
    EXPECT_TRUE(QFileInfo(QString::fromLocal8Bit(qgetenv("CORVANE_DRIVES")).section(QLatin1Char('='), -1) +
                          QStringLiteral("/Corvane Backup/Config"))
                    .isDir());

    // A drive letter with no local folder makes createJobFolder fail and fill the error text.
    core.WriteString(kOptions, QStringLiteral("DataPath"), QStringLiteral("Q:\\NoSuchDrive"));
    QString error;
    EXPECT_FALSE(cv::createJobFolder(core, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Drive-letter records survive a save and load, and foreign values load as far as they can.
TEST(DriveLetterStore, RoundTripAndReplace)
{
    using cv::platform::DriveLetterRecord;
    using cv::platform::DriveType;
    cvtest::Sandbox sb;
    cv::DriveLetterStore store;
    // One record per drive type; the lowercase 'b' and the colons in its target test normalization
    // and splitting.
    const QList<DriveLetterRecord> records{
        {QLatin1Char('E'), QStringLiteral("uuid:1234-ABCD"), DriveType::Removable},
        {QLatin1Char('b'), QStringLiteral("folder:/home/a/Back:up"), DriveType::Fixed},
        {QLatin1Char('O'), QStringLiteral("device:/dev/sr0"), DriveType::Optical},
        {QLatin1Char('N'), QStringLiteral("/mnt/nas"), DriveType::Network},
    };
    store.save(records);
    EXPECT_FALSE(store.lastError().isError());
    QList<DriveLetterRecord> expected = records;
    // Letters load back in upper case.
    expected[1].letter = QLatin1Char('B');
    EXPECT_EQ(store.load(), expected);
    // The value name keeps the letter as saved; the value is the type name, a colon, then the
    // target, whose own colons are kept.
    EXPECT_EQ(SettingsDb().value(cv::DriveLetterStore::key(), QStringLiteral("b"))->text(),
              QStringLiteral("fixed:folder:/home/a/Back:up"));

    // Hand-edited or foreign values: unknown type, no type, names that are no letter.
    SettingsDb db;
    // "tape" is no known type, so it loads as target text with type Unknown, like the untyped
    // "/mnt/y"; "XY" and "1" are no drive letters and are skipped, giving 4 + 2 = 6 records with X
    // and Y last.
    db.setValue(cv::DriveLetterStore::key(),
                cv::SettingsValue::fromText(QStringLiteral("X"), QStringLiteral("tape:/dev/st0")));
    db.setValue(cv::DriveLetterStore::key(),
                cv::SettingsValue::fromText(QStringLiteral("Y"), QStringLiteral("/mnt/y")));
    db.setValue(cv::DriveLetterStore::key(),
                cv::SettingsValue::fromText(QStringLiteral("XY"), QStringLiteral("fixed:/a")));
    db.setValue(cv::DriveLetterStore::key(),
                cv::SettingsValue::fromText(QStringLiteral("1"), QStringLiteral("fixed:/a")));
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 6);
    EXPECT_EQ(loaded[4],
              (DriveLetterRecord{QLatin1Char('X'), QStringLiteral("tape:/dev/st0"), DriveType::Unknown}));
    EXPECT_EQ(loaded[5], (DriveLetterRecord{QLatin1Char('Y'), QStringLiteral("/mnt/y"), DriveType::Unknown}));

    // Saving replaces the whole set, so only the first record remains.
    store.save({records[0]});
    EXPECT_EQ(store.load(), QList<DriveLetterRecord>{records[0]});
}
