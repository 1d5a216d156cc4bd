/*
 * Couples an editable mask combo box with an extension chooser. Typing or choosing a mask checks
 * the matching extensions, and checking items rewrites the mask from the checked ones. The
 * drop-down entries come from the TMaskHistory opened by OpenHistory; without one they stay empty
 * and the history calls do nothing.
 */
#include "manager/sourcestypes.h"

#include "manager/extensionchooserlist.h"
#include "manager/mainform.h"
#include "support/messagedisplay.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

TTypeMaskPanel::TTypeMaskPanel(TfCVUI5& form, const QString& maskLabel, QWidget* parent)
    : QWidget(parent), m_form(form)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(maskLabel);
    m_mask = new QComboBox;
    m_mask->setObjectName(u"cbMask"_s);
    m_mask->setEditable(true);
    m_mask->setInsertPolicy(QComboBox::NoInsert);
    // The label text without its mnemonic ampersand, e.g. "&Maske:" gives "Maske:".
    m_mask->setAccessibleName(QString(maskLabel).remove(u'&'));
    label->setBuddy(m_mask);
    // The combo box takes the focus and hands the keys to its field.
    m_mask->lineEdit()->setObjectName(u"edMask"_s);
    m_mask->lineEdit()->setAccessibleName(m_mask->accessibleName());
    m_mask->lineEdit()->setFocusPolicy(Qt::NoFocus);
    // The filter catches Delete pressed in the open drop-down; see eventFilter.
    m_mask->view()->installEventFilter(this);
    m_chooser = new TExtensionChooserList;
    m_chooser->setObjectName(u"lvTypes"_s);
    layout->addWidget(label);
    layout->addWidget(m_mask);
    layout->addWidget(m_chooser, 1);

    // textEdited fires only for typing, not for setEditText, so writing the mask from the chooser
    // does not check items again and the two directions do not loop.
    connect(m_mask->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_chooser->CheckMask(text); });
    connect(m_mask, &QComboBox::activated, this, [this](int) { m_chooser->CheckMask(m_mask->currentText()); });
    connect(m_chooser, &TExtensionChooserList::Changed, this,
            [this] { SetMaskText(MaskOfCheckedItems(m_chooser->Items())); });
}

QString TTypeMaskPanel::MaskText() const
{
    return m_mask->currentText();
}

void TTypeMaskPanel::SetMaskText(const QString& text)
{
    m_mask->setEditText(text);
}

void TTypeMaskPanel::OpenHistory(const QString& path)
{
    m_history = std::make_unique<TMaskHistory>(path);
    m_history->Load();
    fillHistory();
}

void TTypeMaskPanel::fillHistory()
{
    // Clearing the combo box also clears its edit text, so the current mask is kept and put back
    // after the refill.
    const QString text = m_mask->currentText();
    m_mask->clear();
    if (m_history)
        m_mask->addItems(m_history->Masks());
    m_mask->setEditText(text);
}

void TTypeMaskPanel::AddToHistory(const QString& mask)
{
    if (m_history && m_history->Add(mask))
        fillHistory();
}

bool TTypeMaskPanel::SaveHistory()
{
    QString error;
    if (!m_history || m_history->Save(&error))
        return true;
    MessageDisplay().ShowMessageBox(u"Die Liste der zuletzt verwendeten Dateitypen konnte nicht gespeichert werden: "_s +
                                    error);
    return false;
}

bool TTypeMaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mask->view() && event->type() == QEvent::KeyPress && m_history) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            // Ctrl+Delete empties the whole history; plain Delete removes only the highlighted
            // entry, or nothing when none is current.
            if (key->modifiers() & Qt::ControlModifier) {
                m_history->Clear();
            } else {
                const QModelIndex at = m_mask->view()->currentIndex();
                if (at.isValid())
                    m_history->Remove(at.data().toString());
            }
            // At once: the history is the user's, not part of the page's changes.
            SaveHistory();
            m_mask->hidePopup();
            fillHistory();
            // Consuming the key keeps the view from handling Delete itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TTypeMaskPanel::FindTypes(const QString& folder, const QString& currentMask, bool checkFound)
{
    TExtensionScan scan;
    {
        // busy lives only in this scope, so the busy state ends before the chooser is refilled;
        // its Cancel goes to FindExtensions so that the scan can stop early.
        TfCVUI5::TBusy busy(m_form);
        setEnabled(false);
        const TRegisteredTypes registered = EnsureRegisteredTypes(m_form.Core());
        scan = FindExtensions(folder, currentMask, checkFound, registered, &busy.Cancel());
        setEnabled(true);
    }
    m_chooser->SetItems(scan.items);
    // The field then shows the mask of the scan's checked items, replacing whatever was typed.
    SetMaskText(MaskOfCheckedItems(scan.items));
}

} // namespace cv::manager
