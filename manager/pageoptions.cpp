#include "manager/pageoptions.h"

#include "manager/mainform.h"
#include "manager/settingspage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TPageOptions::TPageOptions(TfCVUI5& form) : TManagerPage(form, TPageId::Options)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);

    struct TItem
    {
        QString barText, barName, linkText, linkName, accessible;
        TPageId page;
    };
    const QList<TItem> items = {
        {u"&Allgemein"_s, u"btBarGeneral"_s, u"Allgemeine &Optionen"_s, u"lnGeneral"_s, u"Allgemeine Optionen"_s,
         TPageId::General},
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
        button->setAccessibleName(QString(item.barText).remove(u'&'));
        button->setProperty("cvHotLabel", true);
        connect(button, &QPushButton::clicked, this, [this, page = item.page] { Form().OpenPage(page); });
        bar->addWidget(button);
    }
    bar->addStretch(1);
    outer->addLayout(bar);
    outer->addSpacing(16);

    for (const TItem& item : items) {
        QPushButton* link = MakeLink(item.linkText, item.linkName, item.accessible);
        connect(link, &QPushButton::clicked, this, [this, page = item.page] { Form().OpenPage(page); });
        outer->addWidget(link, 0, Qt::AlignLeft);
    }
    outer->addStretch(1);
}

} // namespace cv::manager
