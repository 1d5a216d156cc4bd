/*
 * Finds the entries of an archive opened for update, including those libzip's name lookup would
 * miss or resolve to the wrong one. Load must run right after the archive opens: it records names
 * that are not plain UTF-8 with "/" separators, or that repeat an earlier name, and sizes the
 * touched flags to the original entry count. Locate then combines libzip's lookup with that map.
 * The file also decides whether a password forces a rewrite, and deletes leftover temporaries
 * beside an archive.
 */
#include "archive/zipentrytable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv {

void TZipEntryTable::Load(zip_t* za)
{
    Clear();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za, zip_uint64_t(i), 0);
        if (!name)
            continue;
        // Of two entries with one name the last counts; libzip's table
        // would give the first.
        const QByteArray raw(name);
        QString key = QString::fromUtf8(raw);
        // A name counts as plain only without backslashes and when it survives a UTF-8 round trip
        // unchanged; other names are keyed with "/" in place of "\".
        const bool plain = !key.contains(u'\\') && key.toUtf8() == raw;
        // zip_name_locate returns the first of equal names, so an index that differs marks a later
        // duplicate; insert overwrites the key, so the last duplicate stays.
        if (!plain || zip_name_locate(za, name, 0) != i)
            m_oddNames.insert(key.replace(u'\\', u'/'), zip_uint64_t(i));
    }
    zip_error_clear(za);
    m_originalCount = count;
    m_touched.assign(size_t(count), false);
}

void TZipEntryTable::Clear()
{
    m_oddNames.clear();
    m_originalCount = 0;
    m_touched.clear();
}

zip_int64_t TZipEntryTable::Locate(zip_t* za, const QByteArray& utf8, const QString& name) const
{
    zip_int64_t index = zip_name_locate(za, utf8.constData(), 0);
    // A miss leaves an error on the archive; it is cleared so later calls don't see it.
    if (index < 0)
        zip_error_clear(za);
    if (!m_oddNames.isEmpty()) {
        const auto odd = m_oddNames.constFind(name);
        if (odd != m_oddNames.constEnd())
            index = std::max(index, zip_int64_t(odd.value()));
    }
    return index;
}

bool ZipNeedsRewrite(zip_t* za, const QByteArray& password)
{
    const zip_int64_t count = zip_get_num_entries(za, 0);
    zip_int64_t probe = -1;
    zip_uint64_t probeSize = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t zs;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &zs) != 0)
            continue;
        const bool encrypted = zs.encryption_method != ZIP_EM_NONE;
        if (password.isEmpty()) {
            if (encrypted)
                return true;
            continue;
        }
        if (zs.encryption_method != ZIP_EM_AES_256)
            return true;
        // The smallest AES entry is probed because it is the cheapest to read through.
        if (probe < 0 || zs.size < probeSize) {
            probe = i;
            probeSize = zs.size;
        }
    }
    if (probe < 0)
        return false;
    // The password check value has 16 bits; reading the smallest entry to
    // its end also checks its authentication code.
    zip_file_t* zf = zip_fopen_index_encrypted(za, zip_uint64_t(probe), 0, password.constData());
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(za));
        zip_error_clear(za);
        // Only a password or CRC error means a mismatch; other open errors give false.
        return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || code == ZIP_ER_CRC;
    }
    char buffer[16384];
    zip_int64_t n;
    while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
    }
    const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(zf)) : ZIP_ER_OK;
    zip_fclose(zf);
    return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_CRC;
}

void RemoveStaleZipTemporaries(const QString& archiveNative)
{
    const QFileInfo info(archiveNative);
    const QDir dir = info.absoluteDir();
    // The glob only narrows the listing; the pattern requires exactly a dot and six letters or
    // digits, e.g. "a.zip.Ab12Cd".
    const QRegularExpression pattern(u"^"_s + QRegularExpression::escape(info.fileName()) + u"\\.[A-Za-z0-9]{6}$"_s);
    const QStringList names = dir.entryList({info.fileName() + u".*"_s}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (pattern.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

} // namespace cv
