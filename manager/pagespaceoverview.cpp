/*
 * Shows how much storage the open job needs. Each time the page appears it collects the job's
 * files while the form is busy and cancellable, estimates the uncompressed and compressed sizes,
 * and fills a grid with those sizes and with how many CDs, DVDs and Blu-ray discs each size would
 * take. The labels made by value() are also the set that PageShown clears before each new run.
 */
#include "manager/pagespaceoverview.h"

#include "jobmodel/spooler.h"
#include "manager/mainform.h"
#include "manager/model/estimate.h"
#include "support/messagedisplay.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

QLabel* TPageSpaceOverview::value(const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    // The selectable flag is the marker that PageShown uses to find the value labels to clear; the
    // headings and row captions lack it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

TPageSpaceOverview::TPageSpaceOverview(TfCVUI5& form) : TManagerPage(form, TPageId::SpaceOverview)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    m_state = new QLabel;
    m_state->setObjectName(u"lbState"_s);
    m_state->setWordWrap(true);
    layout->addWidget(m_state);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(10);
    auto* headUncompressed = new QLabel(u"Unkomprimiert"_s);
    auto* headCompressed = new QLabel(u"Komprimiert (geschätzt)"_s);
    for (QLabel* head : {headUncompressed, headCompressed}) {
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
    }
    grid->addWidget(headUncompressed, 0, 1);
    grid->addWidget(headCompressed, 0, 2);
    grid->addWidget(new QLabel(u"Speicherplatz:"_s), 1, 0);
    m_total = value(u"lbTotal"_s);
    m_compressed = value(u"lbCompressed"_s);
    grid->addWidget(m_total, 1, 1);
    grid->addWidget(m_compressed, 1, 2);
    // Both lists line up with the second index of m_media (0 CD, 1 DVD, 2 Blu-ray); e.g. m = 1
    // gives lbDvdTotal and lbDvdCompressed.
    const QStringList media = {u"CD (700 MB):"_s, u"DVD (4,7 GB):"_s, u"Blu-ray (25 GB):"_s};
    const QStringList names = {u"Cd"_s, u"Dvd"_s, u"BluRay"_s};
    for (int m = 0; m < 3; ++m) {
        grid->addWidget(new QLabel(media.at(m)), 2 + m, 0);
        m_media[0][m] = value(u"lb"_s + names.at(m) + u"Total"_s);
        m_media[1][m] = value(u"lb"_s + names.at(m) + u"Compressed"_s);
        grid->addWidget(m_media[0][m], 2 + m, 1);
        grid->addWidget(m_media[1][m], 2 + m, 2);
    }
    // The empty stretching column 3 keeps the three used columns packed to the left.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}

QString TPageSpaceOverview::Title() const
{
    return PageInfo(Id()).title + JobNameFromPath(Form().OpenJob());
}

void TPageSpaceOverview::PageShown()
{
    Form().RefreshHeader();
    // Clearing first means a cancelled run leaves no stale numbers from a previous visit.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse)
            label->clear();
    m_state->setText(u"Die Dateien des Auftrags werden ermittelt ..."_s);
    TCollectResult result;
    bool finished = false;
    {
        // hooks.cancel points into busy, so the collection must finish inside this block, before
        // busy is destroyed and the form leaves its busy state.
        TfCVUI5::TBusy busy(Form());
        TCollectHooks hooks;
        hooks.cancel = &busy.Cancel();
        finished = CollectFiles(Form().OpenJob(), cmStorageNeed, result, {}, hooks);
    }
    // On cancel the grid stays empty, and the state line and a message box both report it.
    if (!finished) {
        m_state->setText(u"Die Auflistung der Elemente wurde abgebrochen."_s);
        MessageDisplay().ShowMessageBox(u"Die Auflistung der Elemente wurde abgebrochen."_s);
        return;
    }
    const TStorageEstimate e = EstimateStorage(result.files);
    m_state->setText(QLocale().toString(e.files) + u" Datei(en) werden durch diesen Auftrag gesichert."_s);
    m_total->setText(EstimateSizeText(e.total));
    m_compressed->setText(EstimateSizeText(e.compressed));
    // Index 0 fills the uncompressed column and index 1 the compressed column; each cell reads
    // like "3 x".
    const TMediaCounts* counts[2] = {&e.totalMedia, &e.compressedMedia};
    for (int c = 0; c < 2; ++c) {
        const qint64 n[3] = {counts[c]->cds, counts[c]->dvds, counts[c]->bluRays};
        for (int m = 0; m < 3; ++m)
            m_media[c][m]->setText(QLocale().toString(n[m]) + u" x"_s);
    }
}

} // namespace cv::manager
