/*
 * Builds the options page: bar buttons and links that open the general, encryption and exclusion
 * pages, and a grid of one TMediaBox per media set. The boxes' signals lead to switching a set on
 * or off, opening its setup or type page, or showing a context menu. Each time the page is shown,
 * showMedia reloads the media table and refreshes every box from it.
 */
#include "manager/pageoptions.h"

#include "jobmodel/mediaset.h"
#include "manager/mainform.h"
#include "manager/model/mediaoptions.h"
#include "manager/pagemediabox.h"
#include "manager/settingspage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageOptions::TPageOptions(TfCVUI5& form) : TManagerPage(form, TPageId::Options)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);

    // Each entry feeds both a bar button and a link, so the two open the same page.
    struct TItem
    {
        QString barText, barName, linkText, linkName, accessible;
        TPageId page;
    };
    const QList<TItem> items = {
        {u"&Allgemein"_s, u"btBarGeneral"_s, u"Allgemeine &Optionen"_s, u"lnGeneral"_s,
         u"Allgemeine Optionen"_s, TPageId::General},
        {u"&Verschlüsselung"_s, u"btBarEncryption"_s, u"&Datenverschlüsselung..."_s, u"lnEncryption"_s,
         u"Datenverschlüsselung"_s, TPageId::Encryption},
        {u"Aus&schlussliste"_s, u"btBarExclusions"_s, u"Globale Aussch&lussliste"_s, u"lnExclusions"_s,
         u"Globale Ausschlussliste"_s, TPageId::Exclusions},
    };

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    for (const TItem& item : items) {
        auto* button = new QPushButton(item.barText);
        button->setObjectName(item.barName);
        // The accessible name drops the mnemonic marker: "&Allgemein" becomes "Allgemein".
        button->setAccessibleName(QString(item.barText).remove(u'&'));
        button->setProperty("cvHotLabel", true);
        connect(button, &QPushButton::clicked, this, [this, page = item.page] { Form().OpenPage(page); });
        bar->addWidget(button);
    }
    m_hint = new QLabel(u"\u2190 Beginnen Sie hier mit dem Einrichten des Programms."_s);
    m_hint->setObjectName(u"lbHint"_s);
    m_hint->setWordWrap(true);
    // The hint at the bar is shown only on the first run.
    m_hint->setVisible(form.Startup().firstRun);
    bar->addWidget(m_hint, 1);
    bar->addStretch(1);
    outer->addLayout(bar);
    outer->addSpacing(16);

    for (const TItem& item : items) {
        QPushButton* link = MakeLink(item.linkText, item.linkName, item.accessible);
        connect(link, &QPushButton::clicked, this, [this, page = item.page] { Form().OpenPage(page); });
        outer->addWidget(link, 0, Qt::AlignLeft);
    }

    outer->addSpacing(16);
    auto* heading = new QLabel(u"Meine Backup-Medien und Standard-Vorgaben"_s);
    heading->setObjectName(u"lbMediaHeading"_s);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    outer->addWidget(heading);
    auto* grid = new QGridLayout;
    for (int n = 1; n <= MediaSetCount; ++n) {
        auto* box = new TMediaBox(n);
        // Three boxes per row: set 4 goes to row 1, column 0.
        grid->addWidget(box, (n - 1) / 3, (n - 1) % 3);
        connect(box, &TMediaBox::Switched, this, &TPageOptions::switchMedia);
        connect(box, &TMediaBox::SetupRequested, this, &TPageOptions::openSetup);
        connect(box, &TMediaBox::TypeRequested, this, &TPageOptions::openType);
        connect(box, &TMediaBox::MenuRequested, this, &TPageOptions::showMenu);
        // A double click opens the setup only for a set that is switched on.
        connect(box, &TMediaBox::DoubleClicked, this, [this](int number) {
            if (MediaSwitchedOn(Form().Core(), number))
                openSetup(number);
        });
        m_boxes.append(box);
    }
    outer->addLayout(grid);
    outer->addStretch(1);
}

void TPageOptions::PageShown()
{
    showMedia();
}

void TPageOptions::showMedia()
{
    // Reloading first makes the boxes show the stored state, not the table as last read.
    Form().ReloadMediaTable();
    for (TMediaBox* box : std::as_const(m_boxes)) {
        const int n = box->Number();
        box->ShowSet(Form().MediaTable()[n], Form().MediaTable()[n].enabled,
                     MediaUsageText(MediaLastUsage(Form().Core(), n)));
    }
}

void TPageOptions::switchMedia(int number, bool on)
{
    // A switch is acted on only while this page is current.
    if (Form().CurrentPage() != TPageId::Options)
        return;
    // SwitchMediaSet tells whether the setup page should follow; the table is reloaded either way.
    const bool openSetupPage = SwitchMediaSet(Form().Core(), number, on);
    Form().ReloadMediaTable();
    if (openSetupPage)
        QTimer::singleShot(MediaSetupDelayMs, this, [this, number] {
            if (Form().CurrentPage() == TPageId::Options)
                openSetup(number);
        });
}

void TPageOptions::openSetup(int number)
{
    Form().SetOpenMediaSet(number);
    // The setup page is chosen by the set's media type.
    Form().OpenPage(MediaSetupPageOf(Form().MediaTable()[number].mediaType));
}

void TPageOptions::openType(int number)
{
    Form().SetOpenMediaSet(number);
    Form().OpenPage(TPageId::MediaType);
}

void TPageOptions::showMenu(int number, const QPoint& globalPos)
{
    const bool on = MediaSwitchedOn(Form().Core(), number);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"pmMedia"_s);
    // The menu deletes itself when closed, so each right click builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* setup = menu->addAction(u"Medien-Setup..."_s, this, [this, number] { openSetup(number); });
    setup->setObjectName(u"miSetup"_s);
    // Setup and type entries work only for a set that is switched on.
    setup->setEnabled(on);
    QAction* type = menu->addAction(u"Medientyp anpassen"_s, this, [this, number] { openType(number); });
    type->setObjectName(u"miType"_s);
    type->setEnabled(on);
    QAction* toggle =
        menu->addAction(on ? u"Medium deaktivieren"_s : u"Medium aktivieren"_s, this, [this, number, on] {
            switchMedia(number, !on);
            showMedia();
        });
    toggle->setObjectName(u"miToggle"_s);
    // popup returns at once; the chosen action runs later through its lambda.
    menu->popup(globalPos);
}

} // namespace cv::manager
