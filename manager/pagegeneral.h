/*
 * Declares the general options page. The constructor builds its controls through the three add
 * helpers, Load fills them from the stored options, and Save writes them back, returning false
 * when storing fails.
 */
#pragma once

#include "manager/settingspage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace cv::manager {

// "Allgemeine Optionen": job monitor, sounds, priority, progress, hot
// keys, advisor interval, grouping, folder icons, data and temporary folders.
class TPageGeneral final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageGeneral(TfCVUI5& form);
    ~TPageGeneral() override;

    bool Save() override;

protected:
    void Load() override;

private:
    // Each helper creates its control, wires it to MarkModified and adds it to the page content.
    QCheckBox* addCheck(const QString& text, const QString& name);
    QComboBox* addHotKey(const QString& caption, const QString& name);
    QLineEdit* addFolder(const QString& caption, const QString& fieldName, const QString& buttonName);

    QCheckBox* m_autorun = nullptr;
    QCheckBox* m_playSounds = nullptr;
    QCheckBox* m_highPrio = nullptr;
    QCheckBox* m_progressEx = nullptr;
    QComboBox* m_hotKey1 = nullptr;
    QComboBox* m_hotKey2 = nullptr;
    QComboBox* m_interval = nullptr;
    QCheckBox* m_userGrouping = nullptr;
    QCheckBox* m_categoryGrouping = nullptr;
    QCheckBox* m_folderIcons = nullptr;
    QLineEdit* m_dataPath = nullptr;
    QLineEdit* m_tempPath = nullptr;
    // Autorun as last loaded or saved. Save compares it with the check box to ask before autorun
    // is turned off.
    bool m_storedAutorun = true;
};

} // namespace cv::manager
