#pragma once

#include "manager/page.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cv::manager {

// The frame of the settings pages: the question on top, the content, and
// the link "Einstellungen speichern", highlighted while the page holds
// unsaved changes; the link saves and goes back when the save worked.
class TSettingsPage : public TManagerPage
{
    Q_OBJECT
public:
    TSettingsPage(TfCVUI5& form, TPageId id, const QString& question);

    // Shows the stored values.
    void PageShown() final;

    // Saves the page; false when a message said why nothing was saved.
    virtual bool Save() = 0;
    // The save link, as a click on it.
    bool SaveAndBack();

protected:
    // Puts the stored values into the controls (m_loading is set meanwhile).
    virtual void Load() = 0;
    // Drops the page's changes and shows the stored values again.
    void Reload() { PageShown(); }
    QVBoxLayout& Content() const { return *m_content; }
    // Any change: the dirty flag of the frame and the highlighted link.
    void MarkModified();
    // While set, changes made by loading do not count as modifications.
    bool m_loading = false;
    void RefreshSaveLink();

private:
    QVBoxLayout* m_content = nullptr;
    QPushButton* m_save = nullptr;
};

// A hot-label link button (flat, sounds, keyboard reachable).
QPushButton* MakeLink(const QString& text, const QString& objectName, const QString& accessibleName);

} // namespace cv::manager
