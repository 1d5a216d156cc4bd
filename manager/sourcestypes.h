#pragma once

#include "manager/model/maskhistory.h"

#include <QWidget>

#include <memory>

class QComboBox;

namespace cv::manager {

class TExtensionChooserList;
class TfCVUI5;

// The mask field with its history and the extension chooser, as the
// file-types and folders pages use them.
class TTypeMaskPanel final : public QWidget
{
    Q_OBJECT
public:
    // `maskLabel` is the field's label text with its mnemonic.
    TTypeMaskPanel(TfCVUI5& form, const QString& maskLabel, QWidget* parent = nullptr);

    QComboBox& MaskField() const { return *m_mask; }
    TExtensionChooserList& Chooser() const { return *m_chooser; }
    QString MaskText() const;
    void SetMaskText(const QString& text);

    // Loads the history file (Windows form) into the drop-down.
    void OpenHistory(const QString& path);
    void AddToHistory(const QString& mask);
    // False (said to the user) when the history could not be written.
    bool SaveHistory();

    // "Dateitypen finden": scans `folder` (with trailing "\") under the busy
    // state; Esc stops it. Then the mask field shows the checked items.
    void FindTypes(const QString& folder, const QString& currentMask, bool checkFound);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillHistory();
    TfCVUI5& m_form;
    QComboBox* m_mask = nullptr;
    TExtensionChooserList* m_chooser = nullptr;
    std::unique_ptr<TMaskHistory> m_history;
};

} // namespace cv::manager
