#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace cv::disc {

// Reads an ISO 9660 image (a pseudo-drive's disc) without mounting it:
// Rock Ridge names and times where the image has them. Paths inside the
// image are relative to its root, "/" or "\" separated. Everything read is
// untrusted: names are returned as found, the caller checks them.
class IsoReader
{
public:
    struct Entry
    {
        QString name;
        bool directory = false;
        qint64 size = 0;
        QDateTime modified; // invalid when the image holds none
    };

    ~IsoReader();
    IsoReader(const IsoReader&) = delete;
    IsoReader& operator=(const IsoReader&) = delete;

    // nullptr when the file is missing or holds no readable image; *error
    // then says why.
    static std::unique_ptr<IsoReader> open(const QString& imageNative, QString* error = nullptr);

    QString volumeId() const;
    std::optional<Entry> stat(const QString& path) const;
    // The entries of a folder (empty when it is none).
    QList<Entry> list(const QString& folder) const;
    // Copies a file's bytes to `targetNative` under a temporary name that is
    // renamed when complete, with the file's time. Nothing is left on failure.
    bool extract(const QString& path, const QString& targetNative, QString* error = nullptr) const;

private:
    struct Impl;
    explicit IsoReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace cv::disc
