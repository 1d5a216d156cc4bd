// Rules of the media set pages without a window: the letter suggestion,
// the three saves with their checks and questions, the connection test
// against a real FTP server, and folders bound to letters.
#include "jobmodel/hexcodes.h"
#include "jobmodel/mediaset.h"
#include "manager/model/drivesuggest.h"
#include "manager/model/ftpsetup.h"
#include "manager/model/mediadrivesetup.h"
#include "manager/model/mediaoptions.h"
#include "manager/model/mediatypesetup.h"
#include "platform/paths.h"
#include "support/driveletterstore.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"
#include "testsupport/ftpserver.h"
#include "testsupport/sandbox.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;
using platform::Drive;
using platform::DriveType;

namespace {

// Section names of media sets 1 and 5, used to read back what the saves wrote. Set 5 is the one
// every FTP test below saves into.
const QString kSet1 = MediaSetSection(1);
const QString kSet5 = MediaSetSection(5);

// Each test gets a fresh sandbox, an opened foundation store, and a scripted message display whose
// box texts are collected in `shown`. Tests that expect questions must call answer() before the
// save, because the answers are fixed when the display is installed.
class MediaRulesTest : public ::testing::Test
{
protected:
    // The names and the app UID are set before Open(). The same UID is passed to
    // secure::encodeSlot in the FTP refusal test to predict the scrambled slot size.
    MediaRulesTest()
    {
        core.SetAppSuiteName(u"Corvane Backup v5"_s);
        core.SetAppShortName(u"corvane"_s);
        core.SetAppUID(kProductAppUID);
        core.Open();
    }
    // Uninstalls the scripted display, whose capture lambda holds `this`, so it cannot outlive the
    // fixture it writes into.
    ~MediaRulesTest() override { InstallMessageDisplay(nullptr); }

    // Boxes answer from `answers` and their texts are kept in `shown`.
    void answer(const QStringList& answers)
    {
        // Cleared first, so counts such as shown.size() see only the boxes of the call that
        // follows.
        shown.clear();
        InstallMessageDisplay(std::make_unique<TAnsweredMessageDisplay>(
            answers, [this](const QByteArray& line) { shown.append(QString::fromUtf8(line).trimmed()); }));
    }
    // A substring match over every kept line, so a test can look for one line of a longer box
    // without depending on how the box was split.
    bool shownContains(const QString& text) const
    {
        return std::any_of(shown.cbegin(), shown.cend(), [&](const QString& s) { return s.contains(text); });
    }
    // The data folder in Windows form, as the programs give it.
    QString dataPath() { return platform::toWindowsPath(sandbox.makeDir(u"data"_s)) + u'\\'; }
    QString value(const QString& section, QLatin1StringView ident)
    {
        return core.ReadString(section, ident, u"<none>"_s);
    }
    // What the store's drive-letter memory keeps for a letter (the real
    // detection may remember other volumes beside it).
    QString recordOf(QChar letter)
    {
        // Returns the data of the first record for the letter. An empty string means the store
        // holds no record for it.
        for (const platform::DriveLetterRecord& r : DriveLetterStore(core.StorePath()).load())
            if (r.letter == letter)
                return r.data;
        return {};
    }

    // Members are destroyed in reverse order, so `core` is destroyed before the sandbox it may
    // have written into.
    cvtest::Sandbox sandbox;
    TFoundation core;
    QStringList shown;
};

// Every entry gets the same nativeRoot "/x", so entries differ only in letter, type, display name
// and the external-bus flag.
Drive drive(char16_t letter, DriveType type, const QString& name, bool externalBus = false)
{
    Drive d;
    d.letter = QChar(letter);
    d.type = type;
    d.displayName = name;
    d.nativeRoot = u"/x"_s;
    d.externalBus = externalBus;
    return d;
}

// Each case runs SuggestDriveLetter on one of the lists and compares the result with the expected
// letter. A null QChar stands for no suggestion.
TEST(DriveSuggestion, OverDriveLists)
{
    // Display names change the outcome. In list 1 the "-RW" optical at G is expected, not the
    // DVD-ROM at E. In list 2 the lower-case "dvd-rw" gives no optical letter, and the fixed
    // "BACKUP" drive D is chosen over E.
    const QList<Drive> lists[] = {
        // 0: C: only
        {drive(u'C', DriveType::Fixed, u"/"_s)},
        // 1: two fixed drives, one optical without and one with "-RW"
        {drive(u'C', DriveType::Fixed, u"/"_s), drive(u'D', DriveType::Fixed, u"Daten"_s),
         drive(u'E', DriveType::Optical, u"HL-DT-ST DVD-ROM"_s), drive(u'F', DriveType::Fixed, u"Archiv"_s),
         drive(u'G', DriveType::Optical, u"TSSTcorp DVD+-RW SH-216"_s)},
        // 2: a fixed "BACKUP" before another fixed drive; "-rw" in lower case only
        {drive(u'C', DriveType::Fixed, u"/"_s), drive(u'D', DriveType::Fixed, u"My BACKUP disk"_s),
         drive(u'E', DriveType::Fixed, u"Spiele"_s), drive(u'O', DriveType::Optical, u"dvd-rw"_s)},
        // 3: removable and network drives, a USB disk that reports fixed
        {drive(u'C', DriveType::Fixed, u"/"_s), drive(u'K', DriveType::Fixed, u"USB-Platte"_s, true),
         drive(u'N', DriveType::Network, u"nas"_s), drive(u'P', DriveType::Network, u"nas2"_s),
         drive(u'U', DriveType::Removable, u"STICK"_s)},
    };
    const struct
    {
        int list;
        int mediaType;
        // In list 3 the USB disk K, reported as fixed but with externalBus set, is expected for
        // both the hard-disk and the removable type. Network expects N, the first of N and P. FTP
        // never gets a letter.
        QChar expected; // null: no cell
    } cases[] = {
        {0, mtHardDisk, {}},   {0, mtOptical, {}},    {0, mtRemovable, {}},   {0, mtNetwork, {}},
        {1, mtHardDisk, u'F'}, {1, mtOptical, u'G'},  {1, mtRemovable, {}},   {2, mtHardDisk, u'D'},
        {2, mtOptical, {}},    {3, mtHardDisk, u'K'}, {3, mtRemovable, u'K'}, {3, mtNetwork, u'N'},
        {1, mtFtp, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << c.list << " type " << c.mediaType);
        // value_or maps an empty optional to the null QChar the table uses, so one EXPECT_EQ
        // covers both the suggesting and the non-suggesting cases.
        const std::optional<QChar> got = SuggestDriveLetter(c.mediaType, lists[c.list]);
        EXPECT_EQ(got.value_or(QChar()), c.expected);
    }
}

TEST_F(MediaRulesTest, OptionsAreaRules)
{
    // An empty value and "0" both count as never used.
    EXPECT_EQ(MediaUsageText({}), u"(noch nicht verwendet)"_s);
    EXPECT_EQ(MediaUsageText(u"0"_s), u"(noch nicht verwendet)"_s);
    const QDateTime when(QDate(2026, 3, 4), QTime(10, 0));
    // The date is shown in the current locale's short format, so the expected text is built the
    // same way rather than written out.
    EXPECT_EQ(MediaUsageText(EncodeHexTimeStamp(when)),
              u"(verwendet am "_s + QLocale().toString(when.date(), QLocale::ShortFormat) + u')');
    EXPECT_EQ(MediaSetupPageOf(mtFtp), TPageId::MediaSetupB);
    EXPECT_EQ(MediaSetupPageOf(mtRemovable), TPageId::MediaSetupA);

    // Enabling a set without SetupDone returns true, telling the caller to open its setup page. It
    // stores "1", yet the loaded table still reports the set as not enabled, because SetupDone is
    // missing.
    EXPECT_TRUE(SwitchMediaSet(core, 1, true)) << "not set up: its setup page opens";
    EXPECT_EQ(value(kSet1, mediaset::MediaEnabled), u"1"_s);
    TMediaTable table;
    table.Load(core, TMediaTableUser::Management);
    EXPECT_FALSE(table[1].enabled);
    // Disabling returns false and stores "0".
    EXPECT_FALSE(SwitchMediaSet(core, 1, false));
    EXPECT_EQ(value(kSet1, mediaset::MediaEnabled), u"0"_s);
    // Once SetupDone is stored, enabling opens no page and the reloaded table shows set 1 as
    // enabled.
    core.WriteBool(kSet1, mediaset::SetupDone, true);
    EXPECT_FALSE(SwitchMediaSet(core, 1, true));
    table.Load(core, TMediaTableUser::Management);
    EXPECT_TRUE(table[1].enabled);
}

TEST_F(MediaRulesTest, DriveSetupInitialValues)
{
    const QList<Drive> drives = {drive(u'C', DriveType::Fixed, u"/"_s),
                                 drive(u'T', DriveType::Fixed, u"t"_s)};
    TMediaTable table;
    table.Load(core, TMediaTableUser::Management);
    // With nothing stored for sets 1 to 4, ReadDriveSetup yields these per-set default formats and
    // mode 0.
    const int expectedFormat[] = {2, 3, 1, 2};
    for (int n = 1; n <= 4; ++n) {
        const TDriveSetup s = ReadDriveSetup(core, n, table[n], drives);
        EXPECT_EQ(s.format, expectedFormat[n - 1]) << n;
        EXPECT_EQ(s.mode, 0) << n;
    }
    // With nothing stored, set 1 is offered T, the only drive besides C. Set 2 gets no letter from
    // the same list.
    EXPECT_EQ(ReadDriveSetup(core, 1, table[1], drives).letter, QChar(u'T')) << "the suggestion";
    EXPECT_FALSE(ReadDriveSetup(core, 2, table[2], drives).letter.has_value());

    // A stored lower-case "x" is read back as 'X', and the stored format and mode replace the
    // defaults.
    core.WriteString(kSet1, mediaset::DriveLetter, u"x"_s);
    core.WriteInteger(kSet1, mediaset::Format, 5);
    core.WriteInteger(kSet1, mediaset::Mode, 3);
    table.Load(core, TMediaTableUser::Management);
    const TDriveSetup stored = ReadDriveSetup(core, 1, table[1], drives);
    EXPECT_EQ(stored.letter, QChar(u'X'));
    EXPECT_EQ(stored.format, 5);
    EXPECT_EQ(stored.mode, 3);
}

TEST_F(MediaRulesTest, DriveSetupSaveAndItsQuestions)
{
    const platform::DriveTable drives(
        {drive(u'C', DriveType::Fixed, u"/"_s), drive(u'T', DriveType::Fixed, u"t"_s)});
    // Each case saves letter, format 4 and the case's mode into a set 1 that holds only Mode 3. It
    // then checks the return value, the number of boxes and the stored values. C is the system
    // drive, T is present, and Q is absent from the table.
    const struct
    {
        const char* name;
        std::optional<QChar> letter;
        int mode;
        QStringList answers;
        bool saved;
        int questions;
        // A nullopt letter answered "ja" is saved, but SetupDone becomes "0" rather than "1". A
        // present drive with mode 0 saves without any question and also leaves SetupDone "0".
        const char* setupDone; // stored afterwards
    } cases[] = {
        {"system drive, no", QChar(u'C'), 2, {u"nein"_s}, false, 1, "<none>"},
        {"system drive, yes", QChar(u'C'), 2, {u"ja"_s}, true, 1, "1"},
        {"no drive, no", QChar(u'Q'), 2, {u"nein"_s}, false, 1, "<none>"},
        {"no drive, yes", QChar(u'Q'), 2, {u"ja"_s}, true, 1, "1"},
        {"no cell, yes", std::nullopt, 2, {u"ja"_s}, true, 1, "0"},
        {"present, no mode", QChar(u'T'), 0, {}, true, 0, "0"},
        {"present, all", QChar(u'T'), 1, {}, true, 0, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.EraseSection(kSet1);
        core.WriteInteger(kSet1, mediaset::Mode, 3);
        // answer() also clears `shown`, so the question count checked next belongs to this case
        // only.
        answer(c.answers);
        EXPECT_EQ(SaveDriveSetup(core, 1, {c.letter, 4, c.mode}, drives), c.saved);
        EXPECT_EQ(shown.size(), c.questions);
        EXPECT_EQ(value(kSet1, mediaset::SetupDone), QString::fromLatin1(c.setupDone));
        // Mode 0 means none was chosen, and the stored 3 then survives, as it does for a refused
        // save.
        EXPECT_EQ(value(kSet1, mediaset::Mode), c.saved && c.mode ? QString::number(c.mode) : u"3"_s)
            << "an unchosen mode keeps the old one";
        // DriveLetter is written only by a save that succeeds with a letter. A saved nullopt
        // leaves it absent.
        EXPECT_EQ(value(kSet1, mediaset::DriveLetter),
                  c.saved && c.letter ? QString(*c.letter) : u"<none>"_s);
    }
    answer({u"ja"_s});
    SaveDriveSetup(core, 1, {QChar(u'C'), 4, 1}, drives);
    // Only the text before the first '\r' of each question is matched. This checks which question
    // came up without depending on the rest of its layout.
    EXPECT_TRUE(shownContains(SystemDriveQuestion().section(u'\r', 0, 0)));
    answer({u"ja"_s});
    SaveDriveSetup(core, 1, {QChar(u'Q'), 4, 1}, drives);
    EXPECT_TRUE(shownContains(MissingDriveQuestion().section(u'\r', 0, 0)));
}

// FtpStoragePath trims blanks at both ends and strips every leading '/' or '\'. For example, "
// \\/\\backups\\x  " loses its spaces, then its three leading separators, giving "backups\\x".
// Inner separators and spaces stay, and empty input gives an empty path, not nullopt.
TEST(FtpStoragePath, TrimsLeadingDelimitersAndRefusesWhatTheServerCannotTake)
{
    const struct
    {
        QString text;
        // nullopt marks refusal: any of : * ? " < > |, or a control character such as CR or tab.
        std::optional<QString> path;
    } cases[] = {
        {u"/a/b"_s, u"a/b"_s},
        {u"  \\/\\backups\\x  "_s, u"backups\\x"_s},
        {u""_s, u""_s},
        {u"a b/c.d"_s, u"a b/c.d"_s},
        {u"a:b"_s, std::nullopt},
        {u"a*"_s, std::nullopt},
        {u"x?y"_s, std::nullopt},
        {u"\"q\""_s, std::nullopt},
        {u"a<b>"_s, std::nullopt},
        {u"a|b"_s, std::nullopt},
        {u"a\rb"_s, std::nullopt},
        {u"a\tb"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FtpStoragePath(c.text), c.path) << c.text.toStdString();
}

TEST_F(MediaRulesTest, FtpSaveWritesAccountAndEmergencyCard)
{
    answer({});
    // The address and user are padded with blanks; both are stored trimmed. The path "/a/b" is
    // stored as "a/b" after the leading-separator rule.
    TFtpSetup s{u" ftp.example.org "_s, u"/a/b"_s, u" anna "_s, u"geheim"_s, false, 6, 2};
    ASSERT_TRUE(SaveFtpSetup(core, 5, s));
    EXPECT_EQ(value(kSet5, mediaset::SetupDone), u"1"_s);
    EXPECT_EQ(core.ReadSecureValue(kSet5, mediaset::FtpAdress), u"ftp.example.org"_s);
    EXPECT_EQ(core.ReadSecureValue(kSet5, mediaset::FtpUsername), u"anna"_s);
    EXPECT_EQ(core.ReadSecureValue(kSet5, mediaset::FtpPassword), u"geheim"_s);
    EXPECT_EQ(core.ReadSecureValue(kSet5, mediaset::FtpPath), u"a/b"_s);
    EXPECT_EQ(value(kSet5, mediaset::FtpPassive), u"0"_s);
    // The emergency card copies the trimmed address and the password. Its path entry keeps the
    // path as typed, leading slash included.
    EXPECT_EQ(core.ReadSecureString(u"EmergencyCard"_s, u"EC3"_s), u"ftp.example.org"_s);
    EXPECT_EQ(core.ReadSecureString(u"EmergencyCard"_s, u"EC5"_s), u"geheim"_s);
    EXPECT_EQ(core.ReadSecureString(u"EmergencyCard"_s, u"EC6"_s), u"/a/b"_s);
    // With answer({}) no replies are available, so this setup must save without raising any box.
    EXPECT_TRUE(shown.isEmpty());

    // Blank address: not set up, stored empty, no emergency card copy.
    core.EraseSection(u"EmergencyCard"_s);
    s.address = u"   "_s;
    // A blank address is not a refusal: the save returns true, stores the address empty and leaves
    // SetupDone "0".
    ASSERT_TRUE(SaveFtpSetup(core, 5, s));
    EXPECT_EQ(value(kSet5, mediaset::SetupDone), u"0"_s);
    EXPECT_EQ(core.ReadSecureValue(kSet5, mediaset::FtpAdress), QString());
    EXPECT_EQ(core.ReadString(u"EmergencyCard"_s, u"EC3"_s, u"<none>"_s), u"<none>"_s);

    // No mode chosen: not set up either.
    s.address = u"h"_s;
    // Mode 0 also leaves SetupDone "0", and the Mode 2 stored by the first save remains.
    s.mode = 0;
    ASSERT_TRUE(SaveFtpSetup(core, 5, s));
    EXPECT_EQ(value(kSet5, mediaset::SetupDone), u"0"_s);
    EXPECT_EQ(value(kSet5, mediaset::Mode), u"2"_s);
}

TEST_F(MediaRulesTest, FtpSaveRefusalsWriteNothing)
{
    // 300 characters exceed each field's text limit. 250 characters pass that limit, yet
    // encodeSlot reports ScrambledTooLong, and the ASSERT confirms that case tests the slot limit
    // rather than the text limit.
    const QString tooLong(300, u'x');
    const QString scrambledTooLong(250, u'y');
    secure::SlotStatus status;
    secure::encodeSlot(scrambledTooLong, core.AppUID(), &status);
    ASSERT_EQ(status, secure::SlotStatus::ScrambledTooLong);
    // Each refusal must show exactly one box containing `message`, and must leave both the set 5
    // and the emergency card sections empty.
    const struct
    {
        const char* name;
        TFtpSetup setup;
        QStringList answers;
        QString message; // part of the box text
    } cases[] = {
        {"bad path", {u"h"_s, u"a:b"_s, u"u"_s, u"p"_s, true, 6, 1}, {}, u"Speicherpfad enthält Zeichen"_s},
        {"control char in path",
         {u"h"_s, u"a\nb"_s, u"u"_s, u"p"_s, true, 6, 1},
         {},
         u"Speicherpfad enthält"_s},
        {"address too long", {tooLong, u""_s, u"u"_s, u"p"_s, true, 6, 1}, {}, u"\"Server-Adresse\""_s},
        {"user too long", {u"h"_s, u""_s, tooLong, u"p"_s, true, 6, 1}, {}, u"\"Benutzername\""_s},
        {"password too long", {u"h"_s, u""_s, u"u"_s, tooLong, true, 6, 1}, {}, u"\"Kennwort\""_s},
        {"path too long", {u"h"_s, tooLong, u"u"_s, u"p"_s, true, 6, 1}, {}, u"\"Speicherpfad\""_s},
        // Within the text limit, but not within the scrambled slot.
        {"password scrambled too long",
         {u"h"_s, u""_s, u"u"_s, scrambledTooLong, true, 6, 1},
         {},
         u"\"Kennwort\""_s},
        {"unencrypted, no",
         {u"h"_s, u""_s, u"u"_s, u"p"_s, true, 3, 1},
         {u"nein"_s},
         u"kein verschlüsseltes Archivformat"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.EraseSection(kSet5);
        core.EraseSection(u"EmergencyCard"_s);
        answer(c.answers);
        EXPECT_FALSE(SaveFtpSetup(core, 5, c.setup));
        // ASSERT rather than EXPECT, so shown.first() is never called on an empty list.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(c.message)) << shown.first().toStdString();
        QStringList values;
        // ReadSection fills `values` with the section's entries. A non-empty list means the
        // refused save wrote something.
        core.ReadSection(kSet5, values);
        EXPECT_TRUE(values.isEmpty()) << values.join(u',').toStdString();
        core.ReadSection(u"EmergencyCard"_s, values);
        EXPECT_TRUE(values.isEmpty());
    }
    // Answering "ja" to the same question lets format 1 save, and it is stored as "1".
    answer({u"ja"_s});
    EXPECT_TRUE(SaveFtpSetup(core, 5, {u"h"_s, u""_s, u"u"_s, u"p"_s, true, 1, 1}));
    EXPECT_EQ(value(kSet5, mediaset::Format), u"1"_s);
}

TEST_F(MediaRulesTest, FtpTestDataAndMessages)
{
    // The padded address is trimmed and split at ':' into host and port. Passive false is passed
    // through unchanged.
    const TFtpSetup s{u" 127.0.0.1:2121 "_s, {}, u"anna"_s, u"pw"_s, false, 6, 0};
    TFtpClientData d = FtpTestData(s, dataPath());
    EXPECT_EQ(d.host, u"127.0.0.1"_s);
    EXPECT_EQ(d.port, 2121);
    EXPECT_FALSE(d.passive);
    // A port that is not a number falls back to 21.
    d = FtpTestData({u"host:abc"_s, {}, {}, {}, true, 6, 0}, dataPath());
    EXPECT_EQ(d.host, u"host"_s);
    EXPECT_EQ(d.port, 21);

    // A proxy.ini in the data folder overrides the address's port with [FTP] Port and supplies
    // proxy kind and host. The proxy port is not given there and comes out as 21.
    sandbox.writeFile(u"data/proxy.ini"_s, "[FTP]\r\nPort=2300\r\n[Proxy]\r\nType=3\r\nHost=px\r\n");
    d = FtpTestData(s, dataPath());
    EXPECT_EQ(d.port, 2300);
    EXPECT_EQ(d.proxy.kind, 3);
    EXPECT_EQ(d.proxy.host, u"px"_s);
    EXPECT_EQ(d.proxy.port, 21);

    // Success gives a fixed sentence, and a failure with code 0 adds nothing to its sentence. A
    // non-zero code appends a blank line, then the code and the reply text, as in "530 Login
    // incorrect.".
    EXPECT_EQ(FtpTestResultText({true, 230, u"ok"_s}),
              u"Die Verbindung konnte erfolgreich hergestellt werden."_s);
    EXPECT_EQ(FtpTestResultText({false, 0, u"x"_s}),
              u"Die Verbindung zum FTP-Server konnte nicht hergestellt werden."_s);
    EXPECT_EQ(
        FtpTestResultText({false, 530, u"Login incorrect."_s}),
        u"Die Verbindung zum FTP-Server konnte nicht hergestellt werden.\r\n\r\n530 Login incorrect."_s);
}

TEST_F(MediaRulesTest, ConnectionTestAgainstARealServer)
{
    // isRunning is asserted with the start error, so a server that never started is not mistaken
    // for a failed login. An empty data path means no proxy.ini is read.
    cvtest::FtpServer server(sandbox.makeDir(u"ftphome"_s), sandbox.makeDir(u"ftpwork"_s));
    ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
    const QString address = u"127.0.0.1:"_s + QString::number(server.port());

    TFtpTestResult r =
        RunFtpConnectionTest(FtpTestData({address, {}, u"anna"_s, u"geheim"_s, true, 6, 0}, {}));
    EXPECT_TRUE(r.connected);

    // A wrong password is reported with code 530 and a non-empty reply text.
    r = RunFtpConnectionTest(FtpTestData({address, {}, u"anna"_s, u"falsch"_s, true, 6, 0}, {}));
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.replyCode, 530);
    EXPECT_FALSE(r.replyText.isEmpty());

    // "proxy.ini" names the port; the address's own is replaced.
    sandbox.writeFile(u"data/proxy.ini"_s, "[FTP]\r\nPort=" + QByteArray::number(server.port()) + "\r\n");
    // The address names port 1, but dataPath() makes the proxy.ini port of the running server win.
    // A successful connection therefore proves the override.
    r = RunFtpConnectionTest(
        FtpTestData({u"127.0.0.1:1"_s, {}, u"anna"_s, u"geheim"_s, true, 6, 0}, dataPath()));
    EXPECT_TRUE(r.connected);

    // A port with nothing listening fails with code 0, since no server reply arrived.
    r = RunFtpConnectionTest(FtpTestData(
        {u"127.0.0.1:"_s + QString::number(cvtest::unusedPort()), {}, u"a"_s, u"b"_s, true, 6, 0}, {}));
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.replyCode, 0);
}

// The stalled server never answers. The test must finish within 8 s, and a 50 ms timer must tick
// at least 10 times meanwhile, which holds only if RunFtpConnectionTest keeps the caller's event
// loop running while it waits.
TEST_F(MediaRulesTest, SilentServerTimesOutWhileEventsRun)
{
    cvtest::StalledServer stalled;
    TFtpClient client;
    TFtpSettings settings;
    settings.connectTimeoutMs = 1500;
    client.setSettings(settings);
    TFtpClientData d =
        FtpTestData({u"127.0.0.1:"_s + QString::number(stalled.port()), {}, u"a"_s, u"b"_s, true, 6, 0}, {});
    // Attaching this client makes the 1500 ms connect timeout set above apply to the test.
    d.connection = &client;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    QElapsedTimer t;
    t.start();
    const TFtpTestResult r = RunFtpConnectionTest(d);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.replyCode, 0);
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_GE(ticks, 10) << "the events of the caller kept running";
}

TEST(MediaFolderName, OnlyNamesAFolderCanHave)
{
    // Names made only of dots are refused, yet "..x" is accepted. Any path separator, one of : * ?
    // " < > |, a tab or another control character is also refused.
    for (const QString& ok : {u"Backups"_s, u"a.b"_s, u"..x"_s, u"Sicherung 2026"_s, u"Ä-Ordner"_s})
        EXPECT_TRUE(IsValidFolderName(ok)) << ok.toStdString();
    for (const QString& bad : {u""_s, u"."_s, u".."_s, u"..."_s, u"a\\b"_s, u"a/b"_s, u"a:b"_s, u"a*"_s,
                               u"a?"_s, u"\"a\""_s, u"<a>"_s, u"a|b"_s, u"a\tb"_s, u"\x01"_s})
        EXPECT_FALSE(IsValidFolderName(bad)) << bad.toStdString();
}

TEST_F(MediaRulesTest, MediaTypeSave)
{
    core.WriteString(kSet1, mediaset::Caption, u"Alt"_s);
    answer({});
    // The caption "   " is blank, so "Alt" is kept. The folder " Ziel " is stored trimmed, and
    // media type 3 and compression 1 are stored.
    EXPECT_EQ(SaveMediaTypeSetup(core, 1, 1, {3, 1, u"   "_s, u" Ziel "_s}), TMediaTypeSave::Saved);
    EXPECT_EQ(value(kSet1, mediaset::Caption), u"Alt"_s) << "a blank caption keeps the old one";
    EXPECT_EQ(value(kSet1, mediaset::MediaType), u"3"_s);
    EXPECT_EQ(value(kSet1, mediaset::Compression), u"1"_s);
    EXPECT_EQ(value(kSet1, mediaset::Folder), u"Ziel"_s);

    const struct
    {
        const char* name;
        QString folder;
        TMediaTypeSave result;
    } refused[] = {
        {"empty", u"  "_s, TMediaTypeSave::FolderEmpty},
        {"parent", u".."_s, TMediaTypeSave::FolderInvalid},
        {"separator", u"a\\..\\b"_s, TMediaTypeSave::FolderInvalid},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        answer({});
        // Each refusal returns its own result and shows one box. Neither the caption nor the
        // folder changes, although "Neu" was offered.
        EXPECT_EQ(SaveMediaTypeSetup(core, 1, 3, {2, 3, u"Neu"_s, c.folder}), c.result);
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(value(kSet1, mediaset::Caption), u"Alt"_s);
        EXPECT_EQ(value(kSet1, mediaset::Folder), u"Ziel"_s);
    }
    answer({});
    SaveMediaTypeSetup(core, 1, 3, {2, 3, u"Neu"_s, u""_s});
    EXPECT_TRUE(shownContains(
        u"Sie müssen einen Namen für den Backup-Speicherordner auf diesem Medium festlegen."_s));

    // Once used, a type change is asked for; the same type is not.
    core.WriteString(kSet1, mediaset::LastUsage, EncodeHexTimeStamp(QDateTime::currentDateTime()));
    answer({u"nein"_s});
    // Once LastUsage holds a time stamp, changing type 3 to 1 asks first. "nein" returns Cancelled
    // and keeps type 3.
    EXPECT_EQ(SaveMediaTypeSetup(core, 1, 3, {1, 2, u"Neu"_s, u"Ziel"_s}), TMediaTypeSave::Cancelled);
    EXPECT_EQ(value(kSet1, mediaset::MediaType), u"3"_s);
    EXPECT_EQ(shown.size(), 1);
    answer({});
    // Keeping type 3 asks nothing, and the new caption "Neu" is saved.
    EXPECT_EQ(SaveMediaTypeSetup(core, 1, 3, {3, 2, u"Neu"_s, u"Ziel"_s}), TMediaTypeSave::Saved);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(value(kSet1, mediaset::Caption), u"Neu"_s);

    EXPECT_EQ(MediaCaptionOffers().size(), 15);
    // The defaults for type 4 are compression 2, caption "Netzlaufwerk" and folder "Backups".
    const TMediaTypeSetup d = DefaultMediaTypeSetup(4);
    EXPECT_EQ(d.mediaType, 4);
    EXPECT_EQ(d.compression, 2);
    EXPECT_EQ(d.caption, u"Netzlaufwerk"_s);
    EXPECT_EQ(d.folder, u"Backups"_s);
}

TEST_F(MediaRulesTest, BoundFolderIsKeptInTheStoreAndShowsWithTheSetsType)
{
    DriveLetterStore store(core.StorePath());
    // The store is installed as the drive-letter memory, and CORVANE_DRIVES is cleared, so
    // DriveTable::current() comes from detection plus this store.
    platform::setDriveLetterMemory(&store);
    qunsetenv("CORVANE_DRIVES");
    const QString folder = sandbox.makeDir(u"Sicherungen"_s);
    const QString windows = platform::toWindowsPath(folder);

    // Binding is refused for an optical set on B and a hard-disk set on C, and allowed for a
    // network set on B.
    EXPECT_FALSE(CanBindFolder(mtOptical, u'B', platform::DriveTable::current()));
    EXPECT_FALSE(CanBindFolder(mtHardDisk, u'C', platform::DriveTable::current()));
    ASSERT_TRUE(CanBindFolder(mtNetwork, u'B', platform::DriveTable::current()));
    QString error;
    // A folder that does not exist fails and fills `error`.
    EXPECT_FALSE(BindFolder(mtNetwork, u'B', windows + u"\\fehlt"_s, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(BindFolder(mtNetwork, u'B', windows, &error)) << error.toStdString();

    // After binding, B appears as a bound folder with the set's Network type, rooted at the native
    // path. The store holds "folder:" plus that path, and binding B again is refused.
    const std::optional<Drive> b = platform::DriveTable::current().drive(u'B');
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(b->boundFolder);
    EXPECT_EQ(b->type, DriveType::Network);
    EXPECT_EQ(b->nativeRoot, folder);
    EXPECT_EQ(recordOf(u'B'), u"folder:"_s + folder);
    EXPECT_FALSE(CanBindFolder(mtNetwork, u'B', platform::DriveTable::current())) << "taken now";

    // Unbinding removes both the drive entry and the stored record.
    EXPECT_TRUE(platform::unbindLetter(u'B'));
    EXPECT_FALSE(platform::DriveTable::current().drive(u'B').has_value());
    EXPECT_EQ(recordOf(u'B'), QString());
    // Reset before `store`, a local, is destroyed.
    platform::setDriveLetterMemory(nullptr);
}

} // namespace
