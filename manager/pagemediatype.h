/*
 * Declares the media type page, which edits the type, caption, compression and backup folder of
 * the open media set.
 */
#pragma once

#include "manager/settingspage.h"

class QComboBox;
class QLineEdit;

namespace cv::manager {

class TMediaCells;

// "Medientyp: " + caption: type, caption, compression and folder of a set.
class TPageMediaType final : public TSettingsPage
{
    Q_OBJECT
public:
    explicit TPageMediaType(TfCVUI5& form);

    QString Title() const override;
    bool Save() override;

protected:
    void Load() override;

private:
    void showValues(int type, int compression, const QString& caption, const QString& folder);
    void restoreDefaults();

    TMediaCells* m_types = nullptr;
    TMediaCells* m_compressions = nullptr;
    QComboBox* m_caption = nullptr;
    QLineEdit* m_folder = nullptr;
    // Type read by Load and passed to the save as the type before editing; 0 until the first Load.
    int m_openedType = 0;
};

} // namespace cv::manager
