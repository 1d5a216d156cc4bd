/*
 * Holds one protocol day file in memory and answers the protocol page's filter and search queries
 * on it. TProtocolDay::Load decodes the file into a single string and keeps a span per line, plus
 * the index of the job each line belongs to. Filter then walks those spans on every filter change
 * without copying any texts. Searching compares upper case through a per-unit table and falls back
 * to QString::toUpper where the table cannot decide. A search may also begin inside a line's
 * "hh:nn:ss" time. LevelColours gives the per-level cell colours, which the HTML export also uses.
 */
#include "manager/model/protocolview.h"

#include "platform/paths.h"

#include <QFileInfo>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// "hh:nn:ss" of wall-clock seconds, without a string.
using TTimeUnits = std::array<char16_t, 8>;
// The double modulo wraps negative inputs into the day: -1 gives 86399, "23:59:59", and 3725 gives
// "01:02:05". Positions 2 and 5 hold ':'.
TTimeUnits timeUnits(qint64 seconds)
{
    const qint64 ofDay = ((seconds % 86400) + 86400) % 86400;
    const qint64 parts[3] = {ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
    TTimeUnits out{};
    for (int p = 0; p < 3; ++p) {
        out[p * 3] = char16_t(u'0' + parts[p] / 10);
        out[p * 3 + 1] = char16_t(u'0' + parts[p] % 10);
        if (p < 2)
            out[p * 3 + 2] = u':';
    }
    return out;
}

// Per UTF-16 unit its upper case, when that is a single unit; 0 for
// surrogates and for characters whose upper case is longer ("ß" gives "SS").
const char16_t* upperUnits()
{
    // The table is built once, on first use, with one entry for each of the 65536 units. U+0000
    // also maps to 0, so a NUL unit takes the fallback path as well.
    static const std::unique_ptr<char16_t[]> table = [] {
        auto t = std::make_unique<char16_t[]>(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString upper = QString(QChar(char16_t(c))).toUpper();
            if (upper.size() == 1)
                t[c] = upper.front().unicode();
        }
        return t;
    }();
    return table.get();
}

// Whether text.toUpper() starts with `upperPrefix`.
bool startsWithUpperCase(QStringView text, QStringView upperPrefix)
{
    // The first unit without a single-unit upper case hands the whole decision to
    // QString::toUpper, so the result always equals the full conversion. A text shorter than the
    // prefix fails.
    const char16_t* const units = upperUnits();
    for (qsizetype k = 0; k < upperPrefix.size(); ++k) {
        if (k >= text.size())
            return false;
        const char16_t u = units[text.utf16()[k]];
        if (u == 0)
            return text.toString().toUpper().startsWith(upperPrefix);
        if (u != upperPrefix.utf16()[k])
            return false;
    }
    return true;
}

} // namespace

TLevelColours LevelColours(int level)
{
    // Error and RestoreFailed share colours. Any level not listed here, such as JobBegin or
    // JobEnd, gets white background and black text.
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
    // `dataPath` must end with a backslash, because the subfolder is appended directly.
    return dataPath + u"Log\\SysLog\\"_s + ProtocolDayFileName(day);
}

QString ProtocolTimeText(qint64 seconds)
{
    const TTimeUnits time = timeUnits(seconds);
    return QString(reinterpret_cast<const QChar*>(time.data()), qsizetype(time.size()));
}

bool ContainsUpperCase(QStringView text, QStringView upperSearch)
{
    const char16_t* const units = upperUnits();
    const char16_t* const t = text.utf16();
    const char16_t* const s = upperSearch.utf16();
    const qsizetype n = text.size();
    const qsizetype m = upperSearch.size();
    // An empty search is found in any text, including an empty one.
    if (m == 0)
        return true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[t[i]];
        // Up to here the text maps unit by unit; from a surrogate or a
        // character that grows on, QString::toUpper decides.
        if (u == 0)
            return text.toString().toUpper().contains(upperSearch);
        if (u != s[0])
            continue;
        qsizetype k = 1;
        // A partial match that runs into an unmapped unit is not decided here. The outer loop
        // reaches that unit later, and the full toUpper check settles it.
        while (k < m && i + k < n && units[t[i + k]] != 0 && units[t[i + k]] == s[k])
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

void TProtocolDay::Clear()
{
    // Resetting m_path makes the next Load read again, because its unchanged check needs the same
    // path.
    m_path.clear();
    m_size = -1;
    m_modified = {};
    m_lines.clear();
    m_text.clear();
    m_job.clear();
    m_jobs.clear();
}

bool TProtocolDay::Load(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    const bool exists = info.isFile();
    const qint64 size = exists ? info.size() : -1;
    const QDateTime modified = exists ? info.lastModified() : QDateTime();
    // The file counts as unchanged only when path, size and modification time all match. A file
    // that is still missing keeps size -1 and a null time, so a repeated Load returns false.
    if (nativePath == m_path && size == m_size && modified == m_modified)
        return false;
    Clear();
    m_path = nativePath;
    m_size = size;
    m_modified = modified;
    if (!exists)
        return true;
    m_text = ReadProtocolText(nativePath);
    m_lines = ProtocolLineSpans(m_text);
    m_job.reserve(m_lines.size());
    int current = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        // A JobBegin line's text names its job, and a name seen again reuses its index. For the
        // lines Begin "A", x, End, y, Begin "A", m_job becomes 0, 0, -1, -1, 0.
        if (m_lines[i].level == int(TProtocolLevel::JobBegin)) {
            current = int(m_jobs.indexOf(text(i)));
            if (current < 0) {
                m_jobs.append(text(i).toString());
                current = int(m_jobs.size()) - 1;
            }
        } else if (m_lines[i].level == int(TProtocolLevel::JobEnd)) {
            current = -1;
        }
        m_job.append(current);
    }
    return true;
}

QStringView TProtocolDay::text(int index) const
{
    const TProtocolLineSpan& span = m_lines[index];
    // Spans index into m_text, so they are valid only for the text loaded with them.
    return QStringView(m_text).sliced(span.textStart, span.textLength);
}

TProtocolLine TProtocolDay::Line(int index) const
{
    return {m_lines[index].seconds, m_lines[index].level, text(index).toString()};
}

// Whether the upper-case search occurs in "HH:NN:SS" + the upper-case text.
bool TProtocolDay::matches(int index, QStringView search) const
{
    if (ContainsUpperCase(text(index), search))
        return true;
    // Filter calls this only with a non-empty, upper-cased search. The time holds only digits and
    // ':', so any other first character can only match the text.
    const QChar first = search.front();
    if ((first < u'0' || first > u'9') && first != u':')
        return false;
    // A match that begins inside the time.
    const TTimeUnits time = timeUnits(m_lines[index].seconds);
    // For each tail of the time, a search that fits must lie within it. Otherwise the search must
    // begin with the whole tail and continue at the start of the text. So "56COPY" matches a line
    // at 12:34:56 whose text starts "copy".
    for (qsizetype from = 0; from < qsizetype(time.size()); ++from) {
        const QStringView rest = QStringView(time.data(), time.size()).sliced(from);
        if (search.size() <= rest.size()) {
            if (rest.startsWith(search))
                return true;
        } else if (search.startsWith(rest) && startsWithUpperCase(text(index), search.sliced(rest.size()))) {
            return true;
        }
    }
    return false;
}

QList<int> TProtocolDay::Filter(const TProtocolFilter& filter, bool* errors) const
{
    QList<int> shown;
    bool anyError = false;
    // A job name that is not among the day's jobs gives -1. Then no line counts as in the job,
    // nothing is shown and the error indicator stays off.
    const int jobFilter = filter.job.isEmpty() ? -1 : int(m_jobs.indexOf(filter.job));
    const QString search = filter.search.toUpper();
    for (int i = 0; i < m_lines.size(); ++i) {
        const int level = m_lines[i].level;
        // Job begin and end lines are never shown and never light the indicator.
        if (level == int(TProtocolLevel::JobBegin) || level == int(TProtocolLevel::JobEnd))
            continue;
        const bool inJob = filter.job.isEmpty() || (jobFilter >= 0 && m_job[i] == jobFilter);
        // This check comes before category and search, so an error line hidden by either still
        // lights the indicator, as long as it belongs to the selected job.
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
        // RestoreFailed, RestoreDone and any other level fall under the "other" category.
        default:
            category = filter.other;
            break;
        }
        if (!category || !inJob)
            continue;
        if (!search.isEmpty() && !matches(i, search))
            continue;
        shown.append(i);
    }
    if (errors)
        *errors = anyError;
    return shown;
}

} // namespace cv::manager
