#pragma once

#include <QString>
#include <QStringList>

namespace cv::manager {

inline constexpr QLatin1StringView TypePresetFileName{"TypePreset.dat"};
inline constexpr QLatin1StringView TypeExclusionPresetFileName{"TypeExclusionPreset.dat"};

// The masks a user typed before, one file per kind in the job folder:
// UTF-16 with byte-order mark, one mask per line, sorted. Each save
// replaces the file through a complete temporary file, so a crash leaves
// the old or the new history, never a torn one.
class TMaskHistory
{
public:
    // `path` in Windows form (or native when it begins with "/").
    explicit TMaskHistory(QString path);

    // A missing or unreadable file gives an empty history.
    void Load();
    const QStringList& Masks() const { return m_masks; }
    // False when the mask was there already (ignoring case) or is empty.
    bool Add(const QString& mask);
    void Remove(const QString& mask);
    void Clear() { m_masks.clear(); }
    // False with the reason when the file could not be written.
    bool Save(QString* error = nullptr) const;

private:
    QString m_path;
    QStringList m_masks;
};

} // namespace cv::manager
