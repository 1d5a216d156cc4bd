/*
 * Base of the main window's pages: the widget takes the object name from the page table, and Title
 * reads the fixed title there.
 */
#include "manager/page.h"

#include "manager/mainform.h"

namespace cv::manager {

TManagerPage::TManagerPage(TfCVUI5& form, TPageId id) : m_form(form), m_id(id)
{
    setObjectName(PageInfo(id).objectName);
}

QString TManagerPage::Title() const
{
    return PageInfo(m_id).title;
}

} // namespace cv::manager
