#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace cv {

class TRestoreMedium;
class TZipReader;

// The "_content" archives of a ZIP tree (formats 3 and 6) during one
// restore: each is fetched from the medium and opened once, however many
// of its files are restored.
class TFolderArchives
{
public:
    explicit TFolderArchives(TRestoreMedium& medium);
    ~TFolderArchives();

    struct TLookup
    {
        TZipReader* zip = nullptr; // null: `error` says why
        QString error;
        bool cancelled = false; // a disc question was cancelled: nothing was touched
    };
    // The archive of the source folder `place`.
    TLookup Find(const QString& place);

private:
    TRestoreMedium& m_medium;
    QHash<QString, std::shared_ptr<TZipReader>> m_open;
    QHash<QString, QString> m_errors;
};

} // namespace cv
