/*
 * Declares the page that lists folder and file-type-mask pairs for the job's FileTypes section,
 * sharing its inputs and list handling with TFolderTypesPage.
 */
#pragma once

#include "manager/foldertypespage.h"

namespace cv::manager {

// "Dateitypen sichern": file types below folders ([FileTypes]).
class TPageJobFileTypes final : public TFolderTypesPage
{
    Q_OBJECT
public:
    explicit TPageJobFileTypes(TfCVUI5& form);

protected:
    // The section this page reads and writes never changes, unlike the folders page, where it
    // depends on the mode.
    TSourceSection Section() const override { return TSourceSection::FileTypes; }
    void FillItem(QTreeWidgetItem& item, const TSourceEntry& entry) const override;
    void Loaded() override;

private:
    void add();
    void showMenu(const QPoint& at);
};

} // namespace cv::manager
