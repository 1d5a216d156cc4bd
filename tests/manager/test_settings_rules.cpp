// Rules of the settings pages without a window: what each save checks and
// writes, the interval and hot-key mappings, the password steps, the
// exclusion edits.
#include "jobmodel/exclusions.h"
#include "manager/model/exclusionedit.h"
#include "manager/model/generaloptions.h"
#include "manager/model/passwordchange.h"
#include "manager/model/settingsadvanced.h"
#include "platform/paths.h"
#include "support/foundation.h"
#include "support/messagedisplay.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class SettingsRulesTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, sandbox before core. The body then sets the suite
    // name, short name and UID before calling Open, so every TEST_F body starts with an opened
    // foundation inside its own sandbox. Destruction runs in the other order, so core goes before
    // the sandbox.
    SettingsRulesTest()
    {
        core.SetAppSuiteName(u"Corvane Backup v5"_s);
        core.SetAppShortName(u"corvane"_s);
        core.SetAppUID(kProductAppUID);
        core.Open();
    }
    // A folder of the sandbox in Windows form, on drive T.
    QString onT(const QString& relative) { return u"T:\\"_s + QString(relative).replace(u'/', u'\\'); }

    cvtest::Sandbox sandbox;
    TFoundation core;
};

// A plain TEST without the fixture. It checks the hot-key item list and the advisor interval
// mapping, both in each direction.
TEST(SettingsMappings, HotKeysAndIntervals)
{
    const QStringList keys = HotKeyItems();
    // The 26 letters plus "-" give 27 items, so index 25 is "Z" and index 26 is the last item.
    ASSERT_EQ(keys.size(), 27);
    EXPECT_EQ(keys.first(), u"A"_s);
    EXPECT_EQ(keys[25], u"Z"_s);
    EXPECT_EQ(keys.last(), u"-"_s);
    QStringList unique = keys;
    // removeDuplicates returns how many entries it dropped, so 0 proves every item is distinct.
    EXPECT_EQ(unique.removeDuplicates(), 0);
    EXPECT_EQ(HotKeyIndex(u"-"_s, DefaultHotKey1), 26);
    // "Q" is the 17th letter, so it sits at index 16.
    EXPECT_EQ(HotKeyIndex(u"Q"_s, DefaultHotKey1), 16);
    // Not an item: the default's position.
    EXPECT_EQ(HotKeyIndex(u"QQ"_s, DefaultHotKey1), 1);
    // An empty stored value also falls back to a default's position, here 23 for DefaultHotKey2.
    EXPECT_EQ(HotKeyIndex(QString(), DefaultHotKey2), 23);

    // Only 0, 15, 30, 45 and 60 have items, at indexes 0 to 4. Any other stored value maps to
    // index 0, whether it lies between two items (20), is negative (-15) or is above 60 (75, 90).
    const struct
    {
        int stored;
        int index;
    } intervals[] = {{0, 0}, {15, 1}, {30, 2}, {45, 3}, {60, 4}, {20, 0}, {-15, 0}, {75, 0}, {90, 0}};
    for (const auto& c : intervals) {
        EXPECT_EQ(AdvisorIntervalIndex(c.stored), c.index) << c.stored;
        // The item list stays at five entries whatever value was looked up.
        EXPECT_EQ(AdvisorIntervalItems().size(), 5);
    }
    // Round trip: the minutes of each index map back to that index, so AdvisorIntervalMinutes and
    // AdvisorIntervalIndex agree on all five items.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AdvisorIntervalIndex(AdvisorIntervalMinutes(i)), i);
}

TEST_F(SettingsRulesTest, FolderFieldsMustBeLetteredAbsoluteAndCreatable)
{
    // In order, the refusals cover a blank text, a path without both a letter and a root, a letter
    // for which no drive is available, and a folder that cannot be created. Only the nested folder
    // on T passes.
    const struct
    {
        QString text;
        const char* reason; // part of the message; nullptr: accepted
    } cases[] = {
        {QString(), "Bitte geben Sie einen Ordner an."},
        {u"   "_s, "Bitte geben Sie einen Ordner an."},
        {u"Daten\\"_s, "keine vollständige Pfadangabe"},
        {u"\\Daten\\"_s, "keine vollständige Pfadangabe"},
        {u"T:Daten"_s, "keine vollständige Pfadangabe"},
        {u"Q:\\Daten\\"_s, "liegt auf keinem verfügbaren Laufwerk"},
        {u"C:\\proc\\corvane\\"_s, "kann nicht angelegt werden"},
        {onT(u"neu/tief"_s), nullptr},
    };
    for (const auto& c : cases) {
        // An empty result means accepted. Otherwise it is the text shown to the user.
        const QString refusal = CheckFolderField(DataPathCaption(), c.text);
        if (!c.reason) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            // The path is turned into native form before asking the file system. An accepted
            // folder must exist afterwards, so the check itself creates it, including missing
            // parents.
            EXPECT_TRUE(QFileInfo(platform::toNativePath(c.text)).isDir());
        } else {
            // Every refusal starts with the caption of the field it names.
            EXPECT_TRUE(refusal.startsWith(DataPathCaption())) << c.text.toStdString();
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.reason))) << refusal.toStdString();
        }
    }
}

// Each bad folder is tried in each field. The save must fail, name that field's caption, and write
// no key at all. HighPrio is false in the attempt yet stays unwritten, so the folder check runs
// before any value is stored.
TEST_F(SettingsRulesTest, RefusedFolderWritesNothing)
{
    TGeneralOptions o = ReadGeneralOptions(core);
    o.highPrio = false;
    // The three refusals are an empty text, a relative name and a letter with no available drive.
    for (const QString& bad : {QString(), u"Config"_s, u"Q:\\Daten\\"_s}) {
        for (const bool dataField : {true, false}) {
            // A fresh copy per attempt keeps only one field bad at a time. The other field keeps
            // the value read from core.
            TGeneralOptions attempt = o;
            (dataField ? attempt.dataPath : attempt.tempPath) = bad;
            QString error;
            // No folders result is requested here.
            EXPECT_FALSE(SaveGeneralOptions(core, attempt, nullptr, &error)) << bad.toStdString();
            EXPECT_TRUE(error.startsWith(dataField ? DataPathCaption() : TempPathCaption())) << error.toStdString();
            // Passing "unset" as the fallback proves the key was never written.
            EXPECT_TRUE(core.ReadString(u"Options"_s, u"HighPrio"_s, u"unset"_s) == u"unset"_s);
            EXPECT_EQ(core.ReadString(u"Options"_s, u"DataPath"_s, u"unset"_s), u"unset"_s);
        }
    }
}

// Every flag is saved as false and the hot keys and interval are changed. The test checks the
// folders the save reports, that the Config job folder and the global exclusion file are created,
// and that ReadGeneralOptions returns each value.
TEST_F(SettingsRulesTest, GeneralSaveWritesEveryValueAndMakesTheJobFolder)
{
    TGeneralOptions o;
    o.autorun = false;
    o.playSounds = false;
    o.highPrio = false;
    o.progressEx = false;
    o.hotKey1 = u"-"_s;
    o.hotKey2 = u"Q"_s;
    o.advisorInterval = 45;
    o.userGrouping = false;
    o.categoryGrouping = false;
    o.addFolderIcons = false;
    o.dataPath = onT(u"Daten"_s); // no trailing "\": stored as typed
    o.tempPath = onT(u"Temp/"_s);
    TSavedFolders folders;
    QString error;
    ASSERT_TRUE(SaveGeneralOptions(core, o, &folders, &error)) << error.toStdString();
    // The reported data path gains a trailing backslash: onT("Daten/") is "T:\Daten\". The job
    // folder is that path plus "Config\".
    EXPECT_EQ(folders.dataPath, onT(u"Daten/"_s));
    EXPECT_EQ(folders.jobFolder, onT(u"Daten/Config/"_s));
    EXPECT_TRUE(QFileInfo(platform::toNativePath(folders.jobFolder)).isDir());
    // The save also creates the global exclusion list inside the new job folder.
    EXPECT_TRUE(QFileInfo::exists(platform::toNativePath(GlobalExclusionPath(folders.jobFolder))));

    const TGeneralOptions back = ReadGeneralOptions(core);
    // The raw key keeps the typed form without a backslash, while ReadGeneralOptions adds one, so
    // the two views differ by the trailing separator.
    EXPECT_EQ(core.ReadString(u"Options"_s, u"DataPath"_s, QString()), onT(u"Daten"_s));
    EXPECT_EQ(back.dataPath, onT(u"Daten/"_s));
    EXPECT_EQ(back.tempPath, onT(u"Temp/"_s));
    EXPECT_EQ(back.hotKey1, u"-"_s);
    EXPECT_EQ(back.hotKey2, u"Q"_s);
    EXPECT_EQ(back.advisorInterval, 45);
    // All seven flags were saved as false, so each must read back false.
    for (bool v : {back.autorun, back.playSounds, back.highPrio, back.progressEx, back.userGrouping,
                   back.categoryGrouping, back.addFolderIcons})
        EXPECT_FALSE(v);
}

// The first half reads an empty store for its defaults. The second half saves a full set and reads
// each field back.
TEST_F(SettingsRulesTest, AdvancedDefaultsAndSave)
{
    const TAdvancedOptions d = ReadAdvancedOptions(core);
    EXPECT_FALSE(d.mirrorCleanup);
    EXPECT_EQ(d.mirrorCleanupDelay, 14);
    EXPECT_FALSE(d.emailReport);
    EXPECT_EQ(d.level, 0);
    EXPECT_FALSE(d.authType); // missing: unchecked here, though the executor reads true

    TAdvancedOptions o;
    o.mirrorCleanup = true;
    o.mirrorCleanupDelay = 3;
    o.emailReport = true;
    o.level = 1;
    o.to = u"anna@example.org"_s;
    o.from = u"backup@example.org"_s;
    o.host = u"mail.example.org:2525"_s;
    o.username = u"anna"_s;
    o.password = u"geheim"_s;
    // authType is set to true so the value read back differs from the false default seen above.
    o.authType = true;
    QString error;
    ASSERT_TRUE(SaveAdvancedOptions(core, o, &error));
    const TAdvancedOptions back = ReadAdvancedOptions(core);
    EXPECT_TRUE(back.mirrorCleanup);
    EXPECT_EQ(back.mirrorCleanupDelay, 3);
    EXPECT_EQ(back.level, 1);
    EXPECT_EQ(back.to, o.to);
    EXPECT_EQ(back.from, o.from);
    EXPECT_EQ(back.host, o.host);
    EXPECT_EQ(back.username, o.username);
    EXPECT_EQ(back.password, o.password);
    EXPECT_TRUE(back.authType);
}

// Each of the five secure text fields is set to 300 characters in turn. The save must fail and its
// error must contain the German name of that field. Neither the plain MirrorCleanup key nor the
// secure To value may appear, even though the attempt also sets both to acceptable values.
TEST_F(SettingsRulesTest, OversizedSecureValueIsNamedAndNothingIsWritten)
{
    const QString tooLong(300, u'x');
    const struct
    {
        // A pointer to member lets one loop overwrite any of the five fields through o.*f.field.
        QString TAdvancedOptions::*field;
        const char* name;
    } fields[] = {{&TAdvancedOptions::to, "Empfängers"},
                  {&TAdvancedOptions::from, "E-Mail-Kontos"},
                  {&TAdvancedOptions::host, "Postausgangsserver (SMTP)"},
                  {&TAdvancedOptions::username, "Benutzername"},
                  {&TAdvancedOptions::password, "Kennwort"}};
    for (const auto& f : fields) {
        TAdvancedOptions o;
        o.mirrorCleanup = true;
        o.to = u"anna@example.org"_s;
        // For the first row this replaces the valid To, so only the oversized value is left in
        // that field.
        o.*f.field = tooLong;
        QString error;
        EXPECT_FALSE(SaveAdvancedOptions(core, o, &error)) << f.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(f.name))) << error.toStdString();
        EXPECT_EQ(core.ReadString(u"Options"_s, u"MirrorCleanup"_s, u"unset"_s), u"unset"_s);
        EXPECT_TRUE(core.ReadSecureValue(u"EmailReport"_s, u"To"_s).isEmpty());
    }
}

TEST_F(SettingsRulesTest, PasswordSteps)
{
    // The rows trace these rules. Text is trimmed before the length check, so "1234567 " (seven
    // characters) and three blanks are TooShort. Different texts give Mismatch. Trimmed texts are
    // compared and stored, so " geheim12" and "geheim12" save "geheim12". Typing the stored
    // password again saves without a question. A new password over a stored one asks for the old
    // one first.
    const struct
    {
        const char* stored;
        const char* first;
        const char* second;
        QStringList answers; // of the message display
        TPasswordSave result;
        const char* message; // nullptr: none shown
        const char* storedAfter;
    } cases[] = {
        {"", "1234567 ", "1234567 ", {}, TPasswordSave::TooShort, "mindestens 8 Zeichen", ""},
        {"", "   ", "   ", {}, TPasswordSave::TooShort, "mindestens 8 Zeichen", ""},
        {"", "geheim123", "geheim124", {}, TPasswordSave::Mismatch, "Bestätigungseingabe", ""},
        // Both typed with a trailing blank: the same password.
        {"", "geheim12 ", "geheim12 ", {}, TPasswordSave::Saved, nullptr, "geheim12"},
        {"", " geheim12", "geheim12", {}, TPasswordSave::Saved, nullptr, "geheim12"},
        {"geheim12", "geheim12", "geheim12", {}, TPasswordSave::Saved, nullptr, "geheim12"},
        {"geheim12", "neuesKennwort", "neuesKennwort", {u"abbrechen"_s}, TPasswordSave::OldCancelled, nullptr,
         "geheim12"},
        {"geheim12", "neuesKennwort", "neuesKennwort", {u"text:falsch"_s}, TPasswordSave::OldWrong,
         "vorherigen Kennwort", "geheim12"},
        {"geheim12", "neuesKennwort", "neuesKennwort", {u"text:geheim12"_s}, TPasswordSave::Saved, nullptr,
         "neuesKennwort"},
    };
    for (const auto& c : cases) {
        // The starting value is written to both secure keys that the loop checks afterwards.
        core.WriteSecureString(u"Options"_s, u"Encryption"_s, QString::fromUtf8(c.stored));
        core.WriteSecureString(u"EmergencyCard"_s, u"EC2"_s, QString::fromUtf8(c.stored));
        QStringList messages;
        // Every line the display shows is collected, so the loop can check the last one and search
        // all of them for the old-password question.
        TAnsweredMessageDisplay display(c.answers, [&messages](const QByteArray& line) {
            messages.append(QString::fromUtf8(line));
        });
        QList<int> waits;
        const TPasswordSave result =
            SaveArchivePassword(core, QString::fromUtf8(c.first), QString::fromUtf8(c.second), display,
                                [&waits](int ms) { waits.append(ms); });
        const std::string label = std::string(c.first) + "/" + c.second;
        EXPECT_EQ(result, c.result) << label;
        if (c.message) {
            ASSERT_FALSE(messages.isEmpty()) << label;
            EXPECT_TRUE(messages.last().contains(QString::fromUtf8(c.message))) << messages.last().toStdString();
        }
        const bool askedOld = !c.answers.isEmpty();
        // The old-password question must appear exactly when the row supplied answers.
        EXPECT_EQ(messages.join(u""_s).contains(u"Bisher gültiges Kennwort"_s), askedOld) << label;
        // A single wait of 300 is expected only after a successful save that asked for the old
        // password. Every other row requests none.
        EXPECT_EQ(waits, (result == TPasswordSave::Saved && askedOld) ? QList<int>{300} : QList<int>{}) << label;
        // After a refusal, a cancel or a wrong old password, both copies keep the starting value.
        EXPECT_EQ(StoredArchivePassword(core), QString::fromUtf8(c.storedAfter)) << label;
        EXPECT_EQ(core.ReadSecureString(u"EmergencyCard"_s, u"EC2"_s), QString::fromUtf8(c.storedAfter)) << label;
    }
}

TEST_F(SettingsRulesTest, ExclusionEdits)
{
    const QString folder = onT(u"Ordner"_s);
    QDir().mkpath(platform::toNativePath(folder));
    // The list starts with one entry, "~$", in the temporary group.
    QList<TExclusionEntry> list{{u"~$"_s, egTemporary}};
    QString error;
    bool last = false;
    // One typed text with two parts separated by "|". The existing folder gains a trailing
    // backslash and the file name is kept as typed. Both get egPrograms, and last comes back true.
    ASSERT_TRUE(AddExclusionsChecked(list, folder + u" | "_s + onT(u"a.txt"_s), egPrograms, &error, &last));
    EXPECT_TRUE(last);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1], (TExclusionEntry{folder + u"\\"_s, egPrograms}));
    EXPECT_EQ(list[2], (TExclusionEntry{onT(u"a.txt"_s), egPrograms}));

    // An existing entry takes the new group; an empty last part does not count.
    ASSERT_TRUE(AddExclusionsChecked(list, u"~$|"_s, egWindows, &error, &last));
    // Here the trailing "|" leaves an empty final part, and last comes back false.
    EXPECT_FALSE(last);
    EXPECT_EQ(list.size(), 3);
    // The existing "~$" moves to egWindows instead of being added again, so the size stays 3.
    EXPECT_EQ(list[0].group, egWindows);

    // Entries the list file cannot hold are refused, nothing of the text is added.
    for (const QString& bad : {u"a>b"_s, u"[Setup]"_s, u"gut|[schlecht"_s}) {
        // The error is cleared first, so each refusal must set its own message.
        error.clear();
        EXPECT_FALSE(AddExclusionsChecked(list, bad, egUserDefined, &error, &last)) << bad.toStdString();
        EXPECT_TRUE(error.contains(u"kann nicht in die Ausschlussliste"_s)) << error.toStdString();
        EXPECT_EQ(list.size(), 3);
    }
}

} // namespace
