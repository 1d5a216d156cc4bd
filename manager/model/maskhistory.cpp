/*
 * Keeps a list of masks that is sorted and unique when case is ignored, and stores it in one file.
 * Load clears the list and passes each non-blank line of the file through Add, so duplicates in
 * the file collapse and the order is rebuilt. Remove and Clear change only memory; nothing reaches
 * the disk until Save writes the whole list at once.
 */
#include "manager/model/maskhistory.h"

#include "platform/paths.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {
namespace {

// A path that begins with "/" is taken as native already; every other path goes through the
// Windows-to-native conversion.
QString historyNativeOf(const QString& path)
{
    return path.startsWith(u'/') ? path : platform::toNativePath(path);
}

} // namespace

TMaskHistory::TMaskHistory(QString path) : m_path(std::move(path)) {}

void TMaskHistory::Load()
{
    m_masks.clear();
    QFile file(historyNativeOf(m_path));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // At most 1 MiB (1 << 20 bytes) is read, and the rest of a larger file is ignored.
    const QByteArray bytes = file.read(1 << 20);
    QStringDecoder decode(bytes.startsWith("\xFF\xFE")   ? QStringDecoder::Utf16LE
                          : bytes.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE
                                                         : QStringDecoder::Utf8);
    QString text = decode(bytes);
    // A byte-order mark that the decoder kept is removed, so the first mask does not start with
    // it.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& line : text.split(u'\n')) {
        // Trimming also removes the "\r" of the CRLF line ends that Save writes.
        const QString mask = line.trimmed();
        if (!mask.isEmpty())
            Add(mask);
    }
}

bool TMaskHistory::Add(const QString& mask)
{
    if (mask.isEmpty() || m_masks.contains(mask, Qt::CaseInsensitive))
        return false;
    m_masks.append(mask);
    std::sort(m_masks.begin(), m_masks.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return true;
}

void TMaskHistory::Remove(const QString& mask)
{
    m_masks.removeIf([&](const QString& m) { return m.compare(mask, Qt::CaseInsensitive) == 0; });
}

bool TMaskHistory::Save(QString* error) const
{
    QString text;
    for (const QString& mask : m_masks)
        text += mask + u"\r\n"_s;
    QStringEncoder encode(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(text);
    QSaveFile file(historyNativeOf(m_path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace cv::manager
