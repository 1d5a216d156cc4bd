// The archive password page in the real window.
#include "manager/application.h"
#include "manager/model/passwordchange.h"
#include "support/foundation.h"
#include "test_settings_support.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

class PasswordPageTest : public settingstest::SettingsPageTest
{
protected:
    void storePassword(const QString& password)
    {
        // A separate store, opened and written before the application starts, so the page must
        // read the passwords from configuration rather than from memory. Both the encryption
        // password and the EC2 entry get the same value.
        TFoundation store;
        ConfigureCore(store);
        store.Open();
        store.WriteSecureString(u"Options"_s, u"Encryption"_s, password);
        store.WriteSecureString(u"EmergencyCard"_s, u"EC2"_s, password);
    }
    void openPage() { openFromOptions(u"btBarEncryption"_s, TPageId::Encryption); }
    void enter(const QString& first, const QString& second)
    {
        h.find<QLineEdit>(u"edPassword"_s)->clear();
        h.type(u"edPassword"_s, first);
        h.find<QLineEdit>(u"edConfirm"_s)->clear();
        h.type(u"edConfirm"_s, second);
    }
    // Reads through the running form's core, which is what the page writes to.
    QString stored() { return h.form().Core().ReadSecureString(u"Options"_s, u"Encryption"_s); }
};

TEST_F(PasswordPageTest, RefusalsKeepThePageAndTheStoredPassword)
{
    storePassword(u"geheim12"_s);
    startAtMenu();
    openPage();
    EXPECT_EQ(h.find<QLineEdit>(u"edPassword"_s)->text(), u"geheim12"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"edConfirm"_s)->text(), u"geheim12"_s);
    EXPECT_EQ(h.find<QLineEdit>(u"edPassword"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(h.find<QLineEdit>(u"edConfirm"_s)->maxLength(), 32);
    saveScreenshot(h.form(), u"encryption-stored"_s);
    EXPECT_TRUE(h.accessibilityFaults().isEmpty()) << h.accessibilityFaults().join(u'\n').toStdString();

    // Seven characters and a blank: too short.
    enter(u"1234567 "_s, u"1234567 "_s);
    pictureBoxesAs(u"encryption-too-short"_s);
    h.click(u"lnSave"_s);
    ASSERT_EQ(h.boxTexts.size(), 1);
    EXPECT_EQ(h.boxTexts.last(),
              u"Das Kennwort für die Datenverschlüsselung muss aus mindestens 8 Zeichen bestehen."_s);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Encryption);

    // A different confirmation: message, focus on the second field.
    enter(u"neuesKennwort"_s, u"anderesKennwort"_s);
    pictureBoxesAs(u"encryption-mismatch"_s);
    h.click(u"lnSave"_s);
    ASSERT_EQ(h.boxTexts.size(), 2);
    EXPECT_EQ(h.boxTexts.last(), u"Die Bestätigungseingabe stimmt nicht mit dem vorgegebenen Kennwort überein."_s);
    h.pump(20);
    // After the mismatch message, focus moves to the confirmation field once events are pumped.
    EXPECT_EQ(h.form().focusWidget(), h.find<QLineEdit>(u"edConfirm"_s));

    // A changed password, the old one asked: "Abbrechen".
    enter(u"neuesKennwort"_s, u"neuesKennwort"_s);
    // Disabling OK first means the harness cannot accept the old-password box; clicking Cancel
    // leaves the stored password as it was.
    h.onBox = [](QDialog& box) {
        saveScreenshot(box, u"encryption-old-password"_s);
        if (auto* ok = box.findChild<QAbstractButton*>(u"btOk"_s))
            ok->setEnabled(false); // the harness's "OK" then does nothing
        if (auto* cancel = box.findChild<QAbstractButton*>(u"btCancel"_s))
            cancel->click();
    };
    h.click(u"lnSave"_s);
    ASSERT_EQ(h.boxTexts.size(), 3);
    EXPECT_EQ(h.form().CurrentPage(), TPageId::Encryption);
    EXPECT_EQ(stored(), u"geheim12"_s);

    // A wrong answer.
    answerTextWith(u"falsch"_s);
    h.click(u"lnSave"_s);
    ASSERT_EQ(h.boxTexts.size(), 5);
    EXPECT_EQ(h.boxTexts.last(), u"Die Eingabe stimmt nicht mit dem vorherigen Kennwort überein."_s);
    EXPECT_EQ(stored(), u"geheim12"_s);

    // The right one, with Enter in the second field.
    answerTextWith(u"geheim12"_s);
    // Enter in the confirmation field saves just as lnSave does, and the page returns to Options.
    QTest::keyClick(h.find<QLineEdit>(u"edConfirm"_s), Qt::Key_Return);
    EXPECT_TRUE(h.awaitPage(TPageId::Options));
    EXPECT_EQ(stored(), u"neuesKennwort"_s);
    // A saved password replaces both stored entries.
    EXPECT_EQ(h.form().Core().ReadSecureString(u"EmergencyCard"_s, u"EC2"_s), u"neuesKennwort"_s);
}

TEST_F(PasswordPageTest, SamePasswordAsksNothingAndLeavingClearsTheFields)
{
    storePassword(u"geheim12"_s);
    startAtMenu();
    openPage();
    // After trimming, the fields equal the stored password, so saving asks nothing and shows no
    // box.
    enter(u"geheim12 "_s, u"geheim12 "_s); // the blank is trimmed from both
    h.click(u"lnSave"_s);
    EXPECT_TRUE(h.awaitPage(TPageId::Options));
    EXPECT_TRUE(h.boxTexts.isEmpty());
    EXPECT_EQ(stored(), u"geheim12"_s);

    openPage();
    enter(u"ungespeichert"_s, u"ungespeichert"_s);
    // "ja" answers the question about leaving without saving; the page's fields are cleared, and
    // nothing is stored.
    h.answers = {u"ja"_s}; // leave without saving
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));
    EXPECT_TRUE(h.form().Page(TPageId::Encryption)->findChild<QLineEdit*>(u"edPassword"_s)->text().isEmpty());
    EXPECT_EQ(stored(), u"geheim12"_s);
}

// A password saved here lets the real executor write a format-4 archive
// that 7-Zip opens with it, and only with it.
TEST_F(PasswordPageTest, SavedPasswordEncryptsTheArchive)
{
    startAtMenu();
    writeBackupJob(4);
    h.sandbox.writeFile(u"src/J/brief.txt"_s, "vertraulich");
    openPage();
    // The leading and trailing blanks in the first field are trimmed, so it matches the
    // confirmation.
    enter(u" Kennwort7zz "_s, u"Kennwort7zz"_s);
    h.click(u"lnSave"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::Options));

    runBackupJob();
    QStringList archives;
    // Exactly one .zep file, compared without regard to case, must be among the target files.
    for (const QString& file : targetFiles())
        if (file.endsWith(u".zep"_s, Qt::CaseInsensitive))
            archives.append(file);
    ASSERT_EQ(archives.size(), 1) << targetFiles().join(u' ').toStdString();
    const auto test7z = [&](const QString& password) {
        QProcess p;
        // "7zz t" tests the archive with the given password; success needs a normal exit with code
        // 0 within 120 seconds.
        p.start(u"7zz"_s, {u"t"_s, u"-p"_s + password, archives.first()});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    EXPECT_TRUE(test7z(u"Kennwort7zz"_s));
    EXPECT_FALSE(test7z(u"falsch"_s));
}

} // namespace
