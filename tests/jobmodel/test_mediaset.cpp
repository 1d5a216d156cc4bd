/*
 * Checks how media sets are loaded from the TFoundation store into TMediaSet values, either singly
 * through LoadMediaSet or all together through TMediaTable::Load. It also checks the display names
 * and the target-mode rule. Each set lives in its own MediaSet\n section, and missing or empty
 * values fall back to per-set defaults. enabled needs both SetupDone and MediaEnabled. FTP account
 * values come from the secure store only when the stored type is FTP, and the loading user decides
 * the separators in the FTP path.
 */
#include "jobmodel/mediaset.h"
#include "support/foundation.h"
#include "testsupport/sandbox.h"

#include <gtest/gtest.h>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace cv;

namespace {

class MediaSetTest : public ::testing::Test
{
protected:
    MediaSetTest()
    {
        core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
        core.SetAppShortName(QStringLiteral("corvane"));
        core.SetAppUID(kProductAppUID);
        EXPECT_TRUE(core.Open());
    }

    // Writes a complete FTP set n: the type and a drive letter go to the plain store, and the
    // address, user, password and path go to the secure store. Passive mode is turned off so that
    // it differs from its default of true.
    void writeFtpSet(int n)
    {
        const QString s = MediaSetSection(n);
        core.WriteInteger(s, mediaset::MediaType, mtFtp);
        core.WriteString(s, mediaset::DriveLetter, QStringLiteral("E"));
        ASSERT_TRUE(core.WriteSecureValue(s, mediaset::FtpAdress, QStringLiteral("ftp.example.org:2121")));
        ASSERT_TRUE(core.WriteSecureValue(s, mediaset::FtpUsername, QStringLiteral("anna")));
        ASSERT_TRUE(core.WriteSecureValue(s, mediaset::FtpPassword, QStringLiteral("Geh3im!x")));
        ASSERT_TRUE(core.WriteSecureValue(s, mediaset::FtpPath, QStringLiteral("srv/backup/corvane")));
        core.WriteBool(s, mediaset::FtpPassive, false);
    }

    cvtest::Sandbox sandbox; // first: the store below opens the sandbox's file
    TFoundation core;
};

TEST_F(MediaSetTest, FreshStoreLoadsTheDefaults)
{
    TMediaTable table;
    // Nothing is stored yet, so every set shows only its defaults.
    table.Load(core, TMediaTableUser::Executor);
    for (int n = 1; n <= MediaSetCount; ++n) {
        SCOPED_TRACE(n);
        const TMediaSet& set = table[n];
        EXPECT_FALSE(set.setupDone);
        EXPECT_FALSE(set.enabled);
        // An unconfigured set n defaults to media type n.
        EXPECT_EQ(set.mediaType, n);
        EXPECT_EQ(set.caption, MediaTypeName(n));
        // the unconfigured set 5 is an FTP set, and FTP sets carry "@"
        EXPECT_EQ(set.driveLetter, n == mtFtp ? QChar(u'@') : QChar(u'?'));
        // Format 1, mode 1, compression 2 and the folder Backups are the same defaults for every
        // set.
        EXPECT_EQ(set.format, 1);
        EXPECT_EQ(set.mode, 1);
        EXPECT_EQ(set.compression, 2);
        EXPECT_EQ(set.folder, QStringLiteral("Backups"));
        EXPECT_TRUE(set.ftpAddress.isEmpty());
        EXPECT_TRUE(set.ftpPasswordReversed.isEmpty());
        EXPECT_TRUE(set.ftpPassive);
    }
    EXPECT_EQ(table[1].caption, QStringLiteral("Festplatte"));
    EXPECT_EQ(table[2].caption, QStringLiteral("CD/DVD/Blu-ray"));
    EXPECT_EQ(table[3].caption, QStringLiteral("Mobiler Speicher"));
    EXPECT_EQ(table[4].caption, QStringLiteral("Netzlaufwerk"));
    EXPECT_EQ(table[5].caption, QStringLiteral("FTP-Server"));
}

TEST_F(MediaSetTest, EnabledNeedsSetupDoneAndMediaEnabled)
{
    struct Case
    {
        const char* setupDone; // nullptr: not stored
        const char* mediaEnabled;
        bool enabled;
    };
    // Enabled only when both keys are stored and nonzero; any nonzero text, such as 2, counts as
    // on.
    const Case cases[] = {
        {"0", "1", false}, {"1", "0", false}, {"1", nullptr, false}, {nullptr, "1", false},
        {"1", "1", true},  {"1", "2", true},  {"2", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2")
                         .arg(QLatin1StringView(c.setupDone), QLatin1StringView(c.mediaEnabled))
                         .toStdString());
        // Erased each round so keys from the previous case cannot leak into this one.
        core.EraseSection(MediaSetSection(2));
        if (c.setupDone)
            core.WriteString(MediaSetSection(2), mediaset::SetupDone, QLatin1StringView(c.setupDone));
        if (c.mediaEnabled)
            core.WriteString(MediaSetSection(2), mediaset::MediaEnabled, QLatin1StringView(c.mediaEnabled));
        TMediaSet set;
        LoadMediaSet(core, 2, TMediaTableUser::Management, set);
        EXPECT_EQ(set.enabled, c.enabled);
    }
}

TEST_F(MediaSetTest, StoredValuesAreLoaded)
{
    const QString s = MediaSetSection(3);
    core.WriteBool(s, mediaset::SetupDone, true);
    core.WriteBool(s, mediaset::MediaEnabled, true);
    core.WriteInteger(s, mediaset::MediaType, mtRemovable);
    core.WriteString(s, mediaset::Caption, QStringLiteral("USB-Stick Büro"));
    // Only the first character of a longer stored letter is used, so UVW gives U.
    core.WriteString(s, mediaset::DriveLetter, QStringLiteral("UVW"));
    core.WriteInteger(s, mediaset::Format, 5);
    core.WriteInteger(s, mediaset::Mode, 3);
    core.WriteInteger(s, mediaset::Compression, 1);
    core.WriteString(s, mediaset::Folder, QStringLiteral("Sicherung"));

    TMediaTable table;
    table.Load(core, TMediaTableUser::Executor);
    const TMediaSet& set = table[3];
    EXPECT_TRUE(set.enabled);
    EXPECT_EQ(set.caption, QStringLiteral("USB-Stick Büro"));
    EXPECT_EQ(set.driveLetter, QChar(u'U'));
    EXPECT_EQ(set.format, 5);
    EXPECT_EQ(set.mode, 3);
    EXPECT_EQ(set.compression, 1);
    EXPECT_EQ(set.folder, QStringLiteral("Sicherung"));
}

TEST_F(MediaSetTest, EmptyStoredTextsReadAsDefaults)
{
    const QString s = MediaSetSection(4);
    // Empty stored texts count as missing: the caption, letter and folder take the same defaults
    // as in a fresh store.
    core.WriteString(s, mediaset::Caption, QString());
    core.WriteString(s, mediaset::DriveLetter, QString());
    core.WriteString(s, mediaset::Folder, QString());
    TMediaSet set;
    LoadMediaSet(core, 4, TMediaTableUser::Executor, set);
    EXPECT_EQ(set.caption, QStringLiteral("Netzlaufwerk"));
    EXPECT_EQ(set.driveLetter, QChar(u'?'));
    EXPECT_EQ(set.folder, QStringLiteral("Backups"));
}

TEST_F(MediaSetTest, FtpSetInExecutorAndManagementProgram)
{
    writeFtpSet(5);
    TMediaTable exec;
    exec.Load(core, TMediaTableUser::Executor);
    TMediaTable manager;
    manager.Load(core, TMediaTableUser::Management);

    for (const TMediaTable* table : {&exec, &manager}) {
        const TMediaSet& set = (*table)[5];
        EXPECT_EQ(set.driveLetter, QChar(u'@')) << "a stored letter is ignored for FTP sets";
        EXPECT_EQ(set.ftpAddress, QStringLiteral("ftp.example.org:2121"));
        EXPECT_EQ(set.ftpUsername, QStringLiteral("anna"));
        // The set holds the password reversed, so Geh3im!x is kept as x!mi3heG, and
        // ftpPasswordPlain reverses it back.
        EXPECT_EQ(set.ftpPasswordReversed, QStringLiteral("x!mi3heG"));
        EXPECT_EQ(set.ftpPasswordPlain(), QStringLiteral("Geh3im!x"));
        EXPECT_FALSE(set.ftpPassive);
    }
    // The executor gets the path with backslashes, while the management program keeps the stored
    // slashes.
    EXPECT_EQ(exec[5].ftpPath, QStringLiteral("srv\\backup\\corvane"));
    EXPECT_EQ(manager[5].ftpPath, QStringLiteral("srv/backup/corvane"));
}

TEST_F(MediaSetTest, FtpValuesAreReadOnlyForFtpSets)
{
    writeFtpSet(1); // set 1 defaults to a hard disk; its type now says FTP
    TMediaTable table;
    table.Load(core, TMediaTableUser::Executor);
    ASSERT_EQ(table[1].ftpUsername, QStringLiteral("anna"));

    // Switching the type back leaves the stored account alone; a fresh table
    // does not read it, a reloaded one keeps what it held.
    core.WriteInteger(MediaSetSection(1), mediaset::MediaType, mtHardDisk);
    // Reloading the same table after the switch to hard disk reads the stored letter E.
    // ftpUsername keeps what the earlier load set, because FTP fields are read only for FTP sets
    // and are not cleared.
    table.Load(core, TMediaTableUser::Executor);
    EXPECT_EQ(table[1].driveLetter, QChar(u'E'));
    EXPECT_EQ(table[1].ftpUsername, QStringLiteral("anna"));
    TMediaTable fresh;
    fresh.Load(core, TMediaTableUser::Executor);
    // A fresh table never read FTP values for set 1, so they stay empty, while the secure store
    // still holds the password.
    EXPECT_TRUE(fresh[1].ftpAddress.isEmpty());
    EXPECT_TRUE(fresh[1].ftpPasswordReversed.isEmpty());
    EXPECT_EQ(core.ReadSecureValue(MediaSetSection(1), mediaset::FtpPassword), QStringLiteral("Geh3im!x"));
}

TEST_F(MediaSetTest, UnknownMediaTypeIsCarriedAsStored)
{
    // 261 would be 5 (FTP) if cut to a byte
    core.WriteInteger(MediaSetSection(2), mediaset::MediaType, 261);
    core.WriteString(MediaSetSection(2), mediaset::DriveLetter, QStringLiteral("K"));
    TMediaSet set;
    LoadMediaSet(core, 2, TMediaTableUser::Executor, set);
    // An unknown type is kept as the full int. It gets the caption ?, uses the stored letter, and
    // is not treated as FTP.
    EXPECT_EQ(set.mediaType, 261);
    EXPECT_EQ(set.caption, QStringLiteral("?"));
    EXPECT_EQ(set.driveLetter, QChar(u'K'));
    EXPECT_FALSE(set.isFtp());
}

TEST(MediaSetNames, DisplayNames)
{
    cvtest::Sandbox sandbox;
    EXPECT_EQ(FormatName(1), QStringLiteral("ZIP-Archiv"));
    EXPECT_EQ(FormatName(2), QStringLiteral("Dateiordner"));
    EXPECT_EQ(FormatName(3), QStringLiteral("ZIP-Tree"));
    EXPECT_EQ(FormatName(4), QStringLiteral("ZIP-Archiv - verschlüsselt"));
    EXPECT_EQ(FormatName(6), QStringLiteral("ZIP-Tree - verschlüsselt"));
    // Format 7 and media types 0 and 6 lie outside their name tables and give ?.
    EXPECT_EQ(FormatName(7), QStringLiteral("?"));
    EXPECT_EQ(ModeName(2), QStringLiteral("Vollständig"));
    EXPECT_EQ(CompressionName(3), QStringLiteral("Maximal"));
    EXPECT_EQ(MediaTypeName(0), QStringLiteral("?"));
    EXPECT_EQ(MediaTypeName(6), QStringLiteral("?"));
    // Section names join MediaSet and the set number with a backslash.
    EXPECT_EQ(MediaSetSection(3), QStringLiteral("MediaSet\\3"));
}

TEST(MediaSetRules, UpdateModeOnOpticalAndFtpNeedsAFreshName)
{
    cvtest::Sandbox sandbox;
    struct Case
    {
        int mediaType, mode, extension;
        bool accepted;
    };
    // In these cases, mode 1 on optical or FTP targets needs extension 1 or 2, and 0 and 3 are
    // refused. Other modes on those types pass, as does mode 1 on hard disk, removable or network
    // targets.
    const Case cases[] = {
        {mtOptical, 1, 0, false},  {mtOptical, 1, 1, true}, {mtOptical, 1, 2, true},
        {mtOptical, 1, 3, false},  {mtFtp, 1, 0, false},    {mtFtp, 1, 2, true},
        {mtOptical, 2, 0, true},   {mtFtp, 3, 0, true},     {mtHardDisk, 1, 0, true},
        {mtRemovable, 1, 0, true}, {mtNetwork, 1, 3, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTargetModeAccepted(c.mediaType, c.mode, c.extension), c.accepted)
            << "type " << c.mediaType << " mode " << c.mode << " extension " << c.extension;
    }
}

} // namespace
