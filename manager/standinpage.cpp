/*
 * Placeholder page with an explanatory line and one text field; on editor pages typing sets the
 * form's dirty flag. Its drop, notice and key hooks record what they receive, so the frame's
 * routing can be observed.
 */
#include "manager/standinpage.h"

#include "manager/mainform.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TStandInPage::TStandInPage(TfCVUI5& form, TPageId id) : TManagerPage(form, id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* text = new QLabel(u"Diese Seite folgt in einer späteren Ausbaustufe."_s);
    text->setObjectName(u"lbStandIn"_s);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* label = new QLabel(u"&Eingabe:"_s);
    m_edit = new QLineEdit;
    m_edit->setObjectName(u"edStandIn"_s);
    m_edit->setAccessibleName(u"Eingabe"_s);
    label->setBuddy(m_edit);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addStretch(1);
    if (PageInfo(id).editor)
        connect(m_edit, &QLineEdit::textEdited, this, [this] { Form().SetDirty(true); });
}

bool TStandInPage::TakeDrop(const QStringList& paths)
{
    QStringList taken;
    for (const QString& path : paths) {
        // None takes nothing; FilesOnly checks each path in native form and refuses folders, so a
        // path that does not exist passes as a file.
        if (m_dropRule == TDropRule::Anything ||
            (m_dropRule == TDropRule::FilesOnly && !QFileInfo(platform::toNativePath(path)).isDir()))
            taken.append(path);
    }
    if (taken.isEmpty())
        return false;
    m_dropped += taken;
    // Shows every path dropped so far, joined by "|", e.g. "a.txt|b.txt".
    m_edit->setText(m_dropped.join(u'|'));
    return true;
}

void TStandInPage::Notice(int code)
{
    m_notices.append(code);
}

bool TStandInPage::PageKey(QKeyEvent& key)
{
    // Every key is recorded, but only Delete is reported as handled.
    m_keys.append(key.key());
    // Like the job list: Delete acts on the page, never while typing.
    return key.key() == Qt::Key_Delete;
}

} // namespace cv::manager
