/*
 * Builds the media type page of the open media set: type and compression cells, an editable
 * caption combo box and a folder field. Load reads the setup of the set Form().OpenMediaSet()
 * names and keeps its type, and showValues pushes any setup into the widgets. Save gathers the
 * widget values and hands them, together with the type as loaded, to SaveMediaTypeSetup. Every
 * change the user makes marks the page modified.
 */
#include "manager/pagemediatype.h"

#include "jobmodel/mediaset.h"
#include "manager/mainform.h"
#include "manager/model/mediatypesetup.h"
#include "manager/pagemediacells.h"
#include "manager/pagemediascroll.h"
#include "support/messagedisplay.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// One cell per type from mtHardDisk to mtFtp, named "ceType" plus the number, e.g. ceType2 for
// type 2. descriptions[type - 1] picks the text by position, so the five texts must stay in the
// order of the types, starting at mtHardDisk.
QList<TMediaCell> typeCells()
{
    const QString descriptions[] = {
        u"Mit diesem Medientyp werden interne oder externe Festplatten verwaltet."_s,
        u"Mit diesem Medientyp werden alle optischen Datenträger verwaltet."_s,
        u"Mit diesem Medientyp werden kleine mobile Datenträger verwaltet."_s,
        u"Mit diesem Medientyp werden verbundene Netzlaufwerke verwaltet."_s,
        u"Mit diesem Medientyp wird externer Speicher auf einem FTP-Server verwaltet."_s,
    };
    QList<TMediaCell> cells;
    for (int type = mtHardDisk; type <= mtFtp; ++type)
        cells.append({type, u"ceType"_s + QString::number(type), MediaTypeName(type), descriptions[type - 1],
                      MediaTypeIcon(type)});
    return cells;
}

// Three levels, 1 to 3, without icons; level 2 becomes ceCompression2 and takes descriptions[1].
QList<TMediaCell> compressionCells()
{
    const QString descriptions[] = {
        u"Bei dieser Stufe werden die Daten nur leicht komprimiert, um Zeit zu sparen."_s,
        u"Bei dieser Stufe werden die Daten mit mittlerer Kompressionsrate verdichtet."_s,
        u"Bei dieser Stufe werden Daten maximal komprimiert, um Speicherplatz zu sparen."_s,
    };
    QList<TMediaCell> cells;
    for (int level = 1; level <= 3; ++level)
        cells.append({level,
                      u"ceCompression"_s + QString::number(level),
                      CompressionName(level),
                      descriptions[level - 1],
                      {}});
    return cells;
}

} // namespace

TPageMediaType::TPageMediaType(TfCVUI5& form)
    : TSettingsPage(form, TPageId::MediaType, u"Welchem Typ entspricht dieses Backup-Medium?"_s)
{
    // Three cells per row; the five types fill a second row with two.
    m_types = new TMediaCells(u"ceTypes"_s, u"Medientyp"_s, 3);
    m_types->SetCells(typeCells());
    m_compressions = new TMediaCells(u"ceCompressions"_s, u"Kompression"_s, 3);
    m_compressions->SetCells(compressionCells());

    m_caption = new QComboBox;
    m_caption->setObjectName(u"cmbCaption"_s);
    m_caption->setAccessibleName(u"Bezeichnung"_s);
    m_caption->setEditable(true);
    // Typed text stays in the field only and is not added to the list of offered captions.
    m_caption->setInsertPolicy(QComboBox::NoInsert);
    m_caption->addItems(MediaCaptionOffers());
    // The combo box takes the focus and hands the keys to its field.
    m_caption->lineEdit()->setObjectName(u"edCaption"_s);
    // The inner field gets the same accessible name as the box, so both read as "Bezeichnung".
    m_caption->lineEdit()->setAccessibleName(m_caption->accessibleName());
    // With no focus of its own, Tab stops once, at the combo box.
    m_caption->lineEdit()->setFocusPolicy(Qt::NoFocus);
    m_caption->lineEdit()->setMaxLength(MediaCaptionMaxLength);
    // Roughly forty average characters wide, however long the window.
    m_caption->setMaximumWidth(m_caption->fontMetrics().averageCharWidth() * 40);

    m_folder = new QLineEdit;
    m_folder->setObjectName(u"edFolder"_s);
    m_folder->setAccessibleName(u"Backup-Speicherordner"_s);
    // Typing keeps to characters a folder name can hold; the save checks again.
    m_folder->setValidator(new QRegularExpressionValidator(
        QRegularExpression(u"[^\\\\/:*?\"<>|\\x00-\\x1F\\x7F]*"_s), m_folder));
    // Same width as the caption box, so the two fields line up.
    m_folder->setMaximumWidth(m_folder->fontMetrics().averageCharWidth() * 40);

    QPushButton* defaults =
        MakeLink(u"Standard&konfiguration"_s, u"lnDefaults"_s, u"Standardkonfiguration"_s);
    // The link restores the defaults only after the user confirms.
    connect(defaults, &QPushButton::clicked, this, &TPageMediaType::restoreDefaults);

    auto* inner = new QVBoxLayout;
    inner->addWidget(m_types);
    inner->addSpacing(12);
    inner->addWidget(MakeQuestionLabel(
        u"Wie soll dieses Medium in der schematischen Ansicht bezeichnet werden?"_s, m_caption));
    inner->addWidget(m_caption);
    inner->addSpacing(12);
    inner->addWidget(MakeQuestionLabel(
        u"Wie stark sollen auf diesem Medium erstellte ZIP-Archive generell komprimiert werden?"_s,
        m_compressions));
    inner->addWidget(m_compressions);
    inner->addSpacing(12);
    inner->addWidget(MakeQuestionLabel(
        u"Welchen Namen soll der Backup-Speicherordner auf diesem Medium haben?"_s, m_folder));
    inner->addWidget(m_folder);
    inner->addSpacing(12);
    inner->addWidget(defaults, 0, Qt::AlignLeft);
    inner->addStretch(1);
    // Stretch factor 1 gives the scroll area all the height the page has left.
    Content().addWidget(MakeMediaScroll(inner), 1);

    // Any cell choice, caption edit or folder edit marks the page modified.
    for (TMediaCells* cells : {m_types, m_compressions})
        connect(cells, &TMediaCells::Chosen, this, [this] { MarkModified(); });
    connect(m_caption, &QComboBox::currentTextChanged, this, [this] { MarkModified(); });
    connect(m_folder, &QLineEdit::textChanged, this, [this] { MarkModified(); });
}

QString TPageMediaType::Title() const
{
    // The caption comes from the form's media table, so the title follows the media table as last
    // loaded.
    return u"Medientyp: "_s + Form().MediaTable()[Form().OpenMediaSet()].caption;
}

void TPageMediaType::showValues(int type, int compression, const QString& caption, const QString& folder)
{
    m_types->SetValue(type);
    m_compressions->SetValue(compression);
    m_caption->setCurrentText(caption);
    m_folder->setText(folder);
}

void TPageMediaType::Load()
{
    const int n = Form().OpenMediaSet();
    const TMediaTypeSetup s = ReadMediaTypeSetup(Form().Core(), n, Form().MediaTable()[n]);
    // Kept for Save, which passes the type as loaded next to the type now chosen.
    m_openedType = s.mediaType;
    showValues(s.mediaType, s.compression, s.caption, s.folder);
}

void TPageMediaType::restoreDefaults()
{
    // A "No" leaves every field and the modified state as they are.
    if (!MessageDisplay().AskYesNo(MediaDefaultsQuestion()))
        return;
    const TMediaTypeSetup s = DefaultMediaTypeSetup(Form().OpenMediaSet());
    showValues(s.mediaType, s.compression, s.caption, s.folder);
    // SetValue on the cells is not a user choice and emits no Chosen, so the page is marked
    // modified here.
    MarkModified();
}

bool TPageMediaType::Save()
{
    // Value() is 0 for a question with no chosen cell and goes to the save as it is.
    const TMediaTypeSetup s{m_types->Value(), m_compressions->Value(), m_caption->currentText(),
                            m_folder->text()};
    switch (SaveMediaTypeSetup(Form().Core(), Form().OpenMediaSet(), m_openedType, s)) {
    case TMediaTypeSave::Saved:
        // Reloading lets Title and the other pages see the new caption and type.
        Form().ReloadMediaTable();
        return true;
    case TMediaTypeSave::FolderEmpty:
    case TMediaTypeSave::FolderInvalid:
        // An empty or invalid folder sends the focus back to the folder field; false keeps the
        // page open.
        m_folder->setFocus();
        return false;
    // A cancelled save returns false as well, but leaves the focus where it is.
    case TMediaTypeSave::Cancelled:
        break;
    }
    return false;
}

} // namespace cv::manager
