/*
 * Runs the drive setup page for the media set that is open on the form. It shows 26 drive-letter
 * cells, buttons to bind a folder to a letter or remove that binding, and cells for format and
 * mode. Load refreshes the platform drive table, rebuilds the letter cells from it and fills all
 * three cell groups from the stored setup. Save writes the three values back and reloads the
 * form's media table. The bind buttons follow the chosen letter and are recomputed after each
 * choice, load, bind or unbind.
 */
#include "manager/pagedrivesetup.h"

#include "jobmodel/mediaset.h"
#include "manager/mainform.h"
#include "manager/model/mediadrivesetup.h"
#include "manager/pagemediacells.h"
#include "manager/pagemediascroll.h"
#include "manager/services.h"
#include "support/messagedisplay.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {
// Longest drive name a letter cell shows unshortened.
constexpr int kLetterNameChars = 24;
}

TPageDriveSetup::TPageDriveSetup(TfCVUI5& form)
    : TSettingsPage(form, TPageId::MediaSetupA,
                    u"Welcher Laufwerksbuchstabe ist diesem Backup-Medium permanent zugeordnet?"_s)
{
    // Each chosen letter marks the page modified and re-evaluates whether that letter can take or
    // drop a bound folder.
    m_letters = new TMediaCells(u"ceLetters"_s, u"Laufwerksbuchstabe"_s, 4);
    connect(m_letters, &TMediaCells::Chosen, this, [this] {
        MarkModified();
        refreshBindButtons();
    });

    m_bind = new QPushButton(u"Ordner &zuordnen..."_s);
    m_bind->setObjectName(u"btBindFolder"_s);
    m_bind->setAccessibleName(u"Ordner zuordnen"_s);
    m_unbind = new QPushButton(u"Zuordnung &aufheben"_s);
    m_unbind->setObjectName(u"btUnbindFolder"_s);
    m_unbind->setAccessibleName(u"Zuordnung aufheben"_s);
    auto* bindRow = new QHBoxLayout;
    bindRow->addWidget(m_bind);
    bindRow->addWidget(m_unbind);
    bindRow->addStretch(1);

    auto* inner = new QVBoxLayout;
    inner->addWidget(m_letters);
    inner->addLayout(bindRow);
    // Format and mode changes only mark the page modified; they never affect the bind buttons.
    const TFormatModeCells cells = AddFormatAndModeQuestions(*inner, [this] { MarkModified(); });
    m_formats = cells.formats;
    m_modes = cells.modes;
    inner->addStretch(1);
    Content().addWidget(MakeMediaScroll(inner), 1);
    connect(m_bind, &QPushButton::clicked, this, &TPageDriveSetup::bindFolder);
    connect(m_unbind, &QPushButton::clicked, this, &TPageDriveSetup::unbindFolder);
}

QString TPageDriveSetup::Title() const
{
    // Indexed by the open media set, the same entry mediaType reads.
    return u"Medien-Setup: "_s + Form().MediaTable()[Form().OpenMediaSet()].caption;
}

int TPageDriveSetup::mediaType() const
{
    return Form().MediaTable()[Form().OpenMediaSet()].mediaType;
}

void TPageDriveSetup::fillLetters()
{
    const platform::DriveTable& table = platform::DriveTable::current();
    QList<TMediaCell> cells;
    // Builds one cell for each letter A to Z, even when the table has no drive for it; such a
    // letter shows "(Unbekannt)" and no icon.
    for (char16_t l = u'A'; l <= u'Z'; ++l) {
        const QChar letter(l);
        const std::optional<platform::Drive> drive = table.drive(letter);
        // A name of more than 24 characters becomes its first 11, an ellipsis and its last 12, so
        // the shown name is 24 characters long.
        const QString name = drive ? drive->displayName : u"(Unbekannt)"_s;
        // Long mount points and folders are shortened in the middle, so that
        // four columns fit at 200 %; the tool tip has the whole name.
        const QString shown =
            name.size() <= kLetterNameChars
                ? name
                : name.left(kLetterNameChars / 2 - 1) + u'\u2026' + name.right(kLetterNameChars / 2);
        // The cell value is the letter's UTF-16 code, which leaves 0 free to mean "no letter
        // chosen".
        TMediaCell cell{int(l),
                        u"ceLetter"_s + letter,
                        QString(letter) + u":  "_s + shown,
                        {},
                        drive ? DriveIcon(*drive) : QIcon()};
        // The tool tip always carries the unshortened name.
        cell.toolTip = name;
        cells.append(cell);
    }
    m_letters->SetCells(cells);
}

void TPageDriveSetup::Load()
{
    // Reloading first lets the cells and ReadDriveSetup work from the same, current drive table.
    platform::reloadDriveTable();
    fillLetters();
    const int n = Form().OpenMediaSet();
    const TDriveSetup setup =
        ReadDriveSetup(Form().Core(), n, Form().MediaTable()[n], platform::DriveTable::current().drives());
    // A setup without a letter selects no cell, using the value 0.
    m_letters->SetValue(setup.letter ? setup.letter->unicode() : 0);
    m_formats->SetValue(setup.format);
    m_modes->SetValue(setup.mode);
    refreshBindButtons();
}

bool TPageDriveSetup::Save()
{
    TDriveSetup setup;
    // Value 0 leaves setup.letter empty.
    if (const int letter = m_letters->Value())
        setup.letter = QChar(char16_t(letter));
    setup.format = m_formats->Value();
    setup.mode = m_modes->Value();
    // On failure the media table is not reloaded and the page reports false.
    if (!SaveDriveSetup(Form().Core(), Form().OpenMediaSet(), setup, platform::DriveTable::current()))
        return false;
    Form().ReloadMediaTable();
    return true;
}

void TPageDriveSetup::refreshBindButtons()
{
    const int value = m_letters->Value();
    const QChar letter = value ? QChar(char16_t(value)) : QChar();
    const platform::DriveTable& table = platform::DriveTable::current();
    // The drive is looked up only when a letter is chosen.
    const std::optional<platform::Drive> drive = value ? table.drive(letter) : std::nullopt;
    m_bind->setEnabled(value && CanBindFolder(mediaType(), letter, table));
    // Unbinding is offered only when the letter's drive exists and has a bound folder.
    m_unbind->setEnabled(drive && drive->boundFolder);
}

void TPageDriveSetup::bindFolder()
{
    // The bind button is enabled only with a letter chosen, so the value is nonzero here.
    const QChar letter(char16_t(m_letters->Value()));
    const QString folder = Form().Services().PickFolder(this, BindFolderCaption(letter), {});
    // An empty path means the picker was cancelled; nothing changes.
    if (folder.isEmpty())
        return;
    QString error;
    if (!BindFolder(mediaType(), letter, folder, &error)) {
        MessageDisplay().ShowMessageBox(error);
        return;
    }
    // The bound folder changes the drive table, so the cells are rebuilt and the letter selected
    // again.
    fillLetters();
    m_letters->SetValue(letter.unicode());
    MarkModified();
    refreshBindButtons();
}

void TPageDriveSetup::unbindFolder()
{
    const QChar letter(char16_t(m_letters->Value()));
    // Unlike binding, removing a binding does not mark the page modified.
    platform::unbindLetter(letter);
    fillLetters();
    m_letters->SetValue(letter.unicode());
    refreshBindButtons();
}

} // namespace cv::manager
