#pragma once

#include "manager/model/pages.h"

#include <QStringList>
#include <QWidget>

class QKeyEvent;

namespace cv::manager {

class TfCVUI5;

// One page of the main window. The frame calls the hooks; a page overrides
// the ones it needs.
class TManagerPage : public QWidget
{
    Q_OBJECT
public:
    TManagerPage(TfCVUI5& form, TPageId id);

    TPageId Id() const { return m_id; }
    TfCVUI5& Form() const { return m_form; }

    // Header title; default: the fixed title of the page table.
    virtual QString Title() const;
    // The page became the visible one.
    virtual void PageShown() {}
    // The page is left by Back, after the unsaved-changes question.
    virtual void PageLeaving() {}
    // Codes 25 and 26 of the programs' notification; every page that exists hears them.
    virtual void Notice(int code) { Q_UNUSED(code); }
    // Dropped local files in Windows form; false: not taken (the frame beeps).
    virtual bool TakeDrop(const QStringList& paths)
    {
        Q_UNUSED(paths);
        return false;
    }
    // Keys of the page. While a text field has the focus only Esc, F3, F5,
    // Return and Enter reach this hook; all others belong to the field. True: handled.
    virtual bool PageKey(QKeyEvent& key)
    {
        Q_UNUSED(key);
        return false;
    }
    // The header arrows ("<" -1, ">" +1), when the page shows them.
    virtual void Step(int direction) { Q_UNUSED(direction); }

private:
    TfCVUI5& m_form;
    TPageId m_id;
};

} // namespace cv::manager
