/*
 * Builds the common frame of the settings pages and tracks unsaved changes. PageShown loads the
 * stored values with m_loading set, MarkModified sets the form's dirty flag, and RefreshSaveLink
 * shows the save link bold and underlined while that flag is set on this page.
 */
#include "manager/settingspage.h"

#include "manager/mainform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

QPushButton* MakeLink(const QString& text, const QString& objectName, const QString& accessibleName)
{
    auto* link = new QPushButton(text);
    link->setObjectName(objectName);
    link->setAccessibleName(accessibleName);
    link->setProperty("cvHotLabel", true);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return link;
}

TSettingsPage::TSettingsPage(TfCVUI5& form, TPageId id, const QString& question) : TManagerPage(form, id)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    auto* heading = new QLabel(question);
    heading->setObjectName(u"lbQuestion"_s);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    outer->addWidget(heading);
    outer->addSpacing(8);
    m_content = new QVBoxLayout;
    outer->addLayout(m_content, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_save = MakeLink(u"Einstellungen &speichern"_s, u"lnSave"_s, u"Einstellungen speichern"_s);
    connect(m_save, &QPushButton::clicked, this, [this] { SaveAndBack(); });
    bottom->addWidget(m_save);
    outer->addLayout(bottom);
}

void TSettingsPage::PageShown()
{
    m_loading = true;
    Load();
    m_loading = false;
    // Cleared after Load, so a page just shown starts clean even if loading touched the controls.
    Form().SetDirty(false);
    RefreshSaveLink();
}

bool TSettingsPage::SaveAndBack()
{
    // The form runs Save and decides whether to leave; the link is refreshed afterwards because
    // the save may have changed the dirty flag.
    const bool left = Form().SaveAndBack([this] { return Save(); });
    RefreshSaveLink();
    return left;
}

void TSettingsPage::MarkModified()
{
    if (m_loading)
        return;
    Form().SetDirty(true);
    RefreshSaveLink();
}

void TSettingsPage::RefreshSaveLink()
{
    // The highlight also needs this page to be current, so the dirty flag of another page does not
    // light this link; the state is mirrored in the cvModified property.
    const bool dirty = Form().IsDirty() && Form().CurrentPage() == Id();
    QFont f = m_save->font();
    f.setBold(dirty);
    f.setUnderline(dirty);
    m_save->setFont(f);
    m_save->setProperty("cvModified", dirty);
}

} // namespace cv::manager
