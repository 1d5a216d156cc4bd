#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>
#include <zip.h>

namespace cv {

// The entries of an archive that libzip opened for update (internal to the
// ZIP writer): found by their "/" name, also those stored with backslashes
// or under a name the archive holds twice (where the last one counts), and
// which of them this run has kept or replaced.
class TZipEntryTable
{
public:
    // Reads the names of `za` as just opened.
    void Load(zip_t* za);
    void Clear();

    // The entry of that name ("/" form): the last one of the archive as
    // opened, or the one added by this run; -1 when there is none.
    zip_int64_t Locate(zip_t* za, const QByteArray& utf8, const QString& name) const;
    zip_int64_t OriginalCount() const { return m_originalCount; }
    bool IsOriginal(zip_int64_t index) const { return index >= 0 && index < m_originalCount; }
    bool Touched(zip_int64_t index) const { return m_touched[size_t(index)]; }
    void Touch(zip_int64_t index) { m_touched[size_t(index)] = true; }

private:
    // libzip's own table finds every other entry.
    QHash<QString, zip_uint64_t> m_oddNames;
    zip_int64_t m_originalCount = 0;
    std::vector<bool> m_touched;
};

// An update must not mix two passwords (or plain and encrypted entries) in
// one archive: true when the entries of `za` do not open with `password`.
bool ZipNeedsRewrite(zip_t* za, const QByteArray& password);

// libzip writes "<archive>.XXXXXX" beside the archive; a killed run leaves
// it behind.
void RemoveStaleZipTemporaries(const QString& archiveNative);

} // namespace cv
