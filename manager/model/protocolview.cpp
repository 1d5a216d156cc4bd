#include "manager/model/protocolview.h"

#include "platform/paths.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace cv::manager {

TLevelColours LevelColours(int level)
{
    switch (TProtocolLevel(level)) {
    case TProtocolLevel::System:
        return {0xEDF5FE, 0x0154BA, 0xD9EAFD};
    case TProtocolLevel::Error:
    case TProtocolLevel::RestoreFailed:
        return {0xFFF3D9, 0xFD4024, 0xFFE2A6};
    case TProtocolLevel::Duplication:
        return {0xF0FFDD, 0x0C8F0F, 0xD3FF9D};
    case TProtocolLevel::History:
        return {0xFFFEEC, 0x5B5553, 0xFAF4AD};
    case TProtocolLevel::Other:
        return {0xF6F6F6, 0x616872, 0xE5E5E5};
    case TProtocolLevel::RestoreDone:
        return {0xEBE8F0, 0x502189, 0xD6CDE0};
    default:
        return {0xFFFFFF, 0x000000, 0xFFFFFF};
    }
}

QString ProtocolDayPath(const QString& dataPath, const QDate& day)
{
    return dataPath + u"Log\\SysLog\\"_s + ProtocolDayFileName(day);
}

QString ProtocolTimeText(qint64 seconds)
{
    const qint64 ofDay = ((seconds % 86400) + 86400) % 86400;
    const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
    return two(ofDay / 3600) + u':' + two(ofDay / 60 % 60) + u':' + two(ofDay % 60);
}

void TProtocolDay::Clear()
{
    m_path.clear();
    m_size = -1;
    m_modified = {};
    m_lines.clear();
    m_job.clear();
    m_jobs.clear();
    m_upper.clear();
}

bool TProtocolDay::Load(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    const bool exists = info.isFile();
    const qint64 size = exists ? info.size() : -1;
    const QDateTime modified = exists ? info.lastModified() : QDateTime();
    if (nativePath == m_path && size == m_size && modified == m_modified)
        return false;
    Clear();
    m_path = nativePath;
    m_size = size;
    m_modified = modified;
    if (!exists)
        return true;
    m_lines = ReadProtocolFile(nativePath);
    m_job.reserve(m_lines.size());
    int current = -1;
    for (const TProtocolLine& line : std::as_const(m_lines)) {
        if (line.level == int(TProtocolLevel::JobBegin)) {
            current = int(m_jobs.indexOf(line.text));
            if (current < 0) {
                m_jobs.append(line.text);
                current = int(m_jobs.size()) - 1;
            }
        } else if (line.level == int(TProtocolLevel::JobEnd)) {
            current = -1;
        }
        m_job.append(current);
    }
    return true;
}

const QString& TProtocolDay::upperText(int index) const
{
    if (m_upper.isEmpty()) {
        m_upper.reserve(m_lines.size());
        for (const TProtocolLine& line : m_lines)
            m_upper.append((ProtocolTimeText(line.seconds) + line.text).toUpper());
    }
    return m_upper[index];
}

QList<int> TProtocolDay::Filter(const TProtocolFilter& filter, bool* errors) const
{
    QList<int> shown;
    bool anyError = false;
    const int jobFilter = filter.job.isEmpty() ? -1 : int(m_jobs.indexOf(filter.job));
    const QString search = filter.search.toUpper();
    for (int i = 0; i < m_lines.size(); ++i) {
        const int level = m_lines[i].level;
        if (level == int(TProtocolLevel::JobBegin) || level == int(TProtocolLevel::JobEnd))
            continue;
        const bool inJob = filter.job.isEmpty() || (jobFilter >= 0 && m_job[i] == jobFilter);
        if (level == int(TProtocolLevel::Error) && inJob)
            anyError = true;
        bool category = false;
        switch (TProtocolLevel(level)) {
        case TProtocolLevel::System:
            category = filter.system;
            break;
        case TProtocolLevel::Error:
            category = filter.error;
            break;
        case TProtocolLevel::Duplication:
            category = filter.duplication;
            break;
        case TProtocolLevel::History:
            category = filter.history;
            break;
        default:
            category = filter.other;
            break;
        }
        if (!category || !inJob)
            continue;
        if (!search.isEmpty() && !upperText(i).contains(search))
            continue;
        shown.append(i);
    }
    if (errors)
        *errors = anyError;
    return shown;
}

} // namespace cv::manager
