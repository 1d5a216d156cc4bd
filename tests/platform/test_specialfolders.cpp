/*
 * Tests how special folders are found from the home folder, the XDG variables and the user-dirs
 * file. Each folder is checked in native form with a trailing slash and in Windows form on drive
 * C. userDirFromConfig parses the text of a user-dirs file; specialFolderNative and specialFolder
 * resolve each folder. programFolderNative and programFolder give the folder of the running
 * program.
 */
#include "platform/specialfolders.h"
#include "testsupport/sandbox.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace cv::platform;
using namespace Qt::Literals::StringLiterals;

TEST(UserDirsConfig, Parsing)
{
    // A later assignment of the same key overrides an earlier one, and $HOME is replaced by the
    // given home. Only quoted absolute values count; anything else gives an empty string.
    const QByteArray text = "# written by xdg-user-dirs-update\n"
                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/Neu\"\n"
                            "XDG_MUSIC_DIR=\"Musik\"\n"
                            "XDG_VIDEOS_DIR=\"/srv/Videos\"\n"
                            "XDG_PICTURES_DIR=$HOME/Bilder\n";
    const QString home = u"/home/anna"_s;
    EXPECT_EQ(userDirFromConfig(text, u"XDG_DESKTOP_DIR"_s, home), u"/home/anna/Schreibtisch"_s);
    EXPECT_EQ(userDirFromConfig(text, u"XDG_DOCUMENTS_DIR"_s, home), u"/home/anna/Dokumente/Neu"_s);
    EXPECT_EQ(userDirFromConfig(text, u"XDG_VIDEOS_DIR"_s, home), u"/srv/Videos"_s);
    EXPECT_TRUE(userDirFromConfig(text, u"XDG_MUSIC_DIR"_s, home).isEmpty());    // not absolute
    EXPECT_TRUE(userDirFromConfig(text, u"XDG_PICTURES_DIR"_s, home).isEmpty()); // not quoted
    EXPECT_TRUE(userDirFromConfig(text, u"XDG_DOWNLOAD_DIR"_s, home).isEmpty());
}

TEST(SpecialFolders, FromHomeXdgAndUserDirs)
{
    cvtest::Sandbox sandbox;
    sandbox.writeFile(u"home/.config/user-dirs.dirs"_s,
                      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const QString home = sandbox.path(u"home"_s);
    // Documents and Desktop come from the user-dirs file, the other user folders from defaults
    // below home, and Temp from the sandbox's tmp folder.
    const QList<QPair<SpecialFolder, QString>> cases = {
        {SpecialFolder::Profile, home + u'/'},
        {SpecialFolder::RoamingAppData, home + u"/.local/share/"_s},
        {SpecialFolder::LocalAppData, home + u"/.local/state/"_s},
        {SpecialFolder::Documents, home + u"/Dokumente/"_s},
        {SpecialFolder::Desktop, home + u"/Schreibtisch/"_s},
        {SpecialFolder::Music, home + u"/Music/"_s},
        {SpecialFolder::Pictures, home + u"/Pictures/"_s},
        {SpecialFolder::Videos, home + u"/Videos/"_s},
        {SpecialFolder::Temp, sandbox.path(u"tmp/"_s)},
    };
    for (const auto& [folder, native] : cases) {
        EXPECT_EQ(specialFolderNative(folder), native) << native.toStdString();
        // C maps to /, so the Windows form is the native path after C: with every slash turned
        // into a backslash.
        QString windows = u"C:"_s + native;
        windows.replace(u'/', u'\\');
        EXPECT_EQ(specialFolder(folder), windows);
    }

    qunsetenv("XDG_DATA_HOME");
    // With the variables unset or relative, the defaults below home and /tmp/ apply.
    qputenv("XDG_STATE_HOME", "relative/state"); // not absolute: the default applies
    qunsetenv("TMPDIR");
    EXPECT_EQ(specialFolderNative(SpecialFolder::RoamingAppData), home + u"/.local/share/"_s);
    EXPECT_EQ(specialFolderNative(SpecialFolder::LocalAppData), home + u"/.local/state/"_s);
    EXPECT_EQ(specialFolderNative(SpecialFolder::Temp), u"/tmp/"_s);
}

TEST(SpecialFolders, ProgramFolder)
{
    cvtest::Sandbox sandbox;
    const QString native = programFolderNative();
    EXPECT_TRUE(native.endsWith(u'/'));
    EXPECT_TRUE(QCoreApplication::applicationFilePath().startsWith(native));
    EXPECT_TRUE(programFolder().startsWith(u"C:\\"_s));
    EXPECT_TRUE(programFolder().endsWith(u'\\'));
}
