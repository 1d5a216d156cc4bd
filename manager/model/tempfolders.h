#pragma once

#include <QString>
#include <QStringList>

namespace cv::manager {

// Temporary folders the program made (restore work), deleted at close.
class TTempFolders
{
public:
    // Windows form.
    void Record(const QString& folder);
    const QStringList& Recorded() const { return m_folders; }
    // Deletes every recorded folder that lies strictly below `tempPath`
    // (Windows form); anything else is left alone, whatever was recorded.
    // Returns the folders deleted.
    QStringList DeleteBelow(const QString& tempPath);

private:
    QStringList m_folders;
};

} // namespace cv::manager
