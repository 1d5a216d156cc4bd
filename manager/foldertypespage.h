#pragma once

#include "manager/sourcespage.h"

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;

namespace cv::manager {

class TTypeMaskPanel;

// What the file-types page and the folders page share: a folder field with
// its picker and "Dateitypen finden", the type mask panel, "Unterordner
// einbeziehen", "Hinzufügen", "Entfernen" and the list of folders with
// their masks.
class TFolderTypesPage : public TSourcesPage
{
    Q_OBJECT
public:
    bool PageKey(QKeyEvent& key) override;

protected:
    // `savesTypes`: the mask names the types to save, else the types left out.
    TFolderTypesPage(TfCVUI5& form, TPageId id, bool savesTypes, const QString& maskCaption,
                     const QString& maskColumn);

    // Rows above the folder field, and the field's row (for a drive choice).
    QVBoxLayout& Top() const { return *m_top; }
    QHBoxLayout& FieldRow() const { return *m_fieldRow; }

    // The folder the field names, without trailing "\".
    virtual QString FieldFolder() const;
    // A selected entry goes into the field.
    virtual void ShowInField(const TSourceEntry& entry);
    // The folder of the field and the typed mask, checked; empty (with a
    // German message) when the folder does not exist or the mask is refused.
    std::optional<std::pair<QString, QString>> CheckedFieldAndMask();
    // "Element entfernen" and "Explorer" for the selected rows.
    void AddCommonMenuItems(QMenu& menu, const QStringList& paths);
    void UpdateButtons();

    bool SaveExtras() override;

    QLineEdit* m_folder = nullptr;
    QPushButton* m_pick = nullptr;
    QPushButton* m_add = nullptr;
    QCheckBox* m_subfolders = nullptr;
    TTypeMaskPanel* m_types = nullptr;

private:
    void findTypes();

    bool m_savesTypes;
    QVBoxLayout* m_top = nullptr;
    QHBoxLayout* m_fieldRow = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace cv::manager
