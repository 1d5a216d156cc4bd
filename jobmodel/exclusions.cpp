/*
 * Keeps the job folder's global exclusion list in an INI file, with one key per entry text and the
 * group number as its value. StandardExclusions supplies the default entries, and
 * WriteDefaultExclusions and SaveExclusionList store a list through TIniFile::Transact with the
 * same writer. ReadExclusionEntries and ReadExclusionList read the list back. TExclusionMatcher
 * tests a backslash-separated path against the entry texts, case-insensitively.
 * AddExclusionEntries merges typed entries into a list before saving.
 */
#include "jobmodel/exclusions.h"

#include <QFileInfo>

#include <array>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Indexed by group number 0 to 3; groupText maps any other number to an empty string.
constexpr std::array<QStringView, 4> kGroupNames{u"Benutzerdefiniert", u"Temporäre Dateien", u"Windows-Komponenten",
                                                 u"Programmdateien"};
constexpr std::array<QStringView, 4> kGroupDescriptions{
    u"Diese Kategorie enthält alle von Ihnen selbst definierten Elemente, um z. B. eine bestimmte Datei "
    u"auszuschließen.",
    u"Temporäre Dateien sind nur während einer Windows-Sitzung gültig bzw. werden automatisch neu erstellt.",
    u"Diese Elemente müssen nicht gesichert werden, da diese automatisch erstellt bzw. neu installiert werden "
    u"können.",
    u"Diese Elemente müssen nicht gesichert werden, da diese bei Bedarf immer neu installiert werden sollten."};

// A number outside 0..3, such as -1 or 4, gives an empty string instead of indexing past the
// array.
QString groupText(const std::array<QStringView, 4>& texts, int group)
{
    return group >= 0 && group < 4 ? texts[std::size_t(group)].toString() : QString();
}

// Clears the document first, so entries dropped from the list also leave the file. The section is
// added even for an empty list.
void writeEntries(IniDocument& doc, const QList<TExclusionEntry>& entries)
{
    const QString section = ExclusionSection;
    doc.clear();
    doc.addSection(section);
    for (const TExclusionEntry& e : entries) {
        // An entry the file cannot hold (line break, ">") would read back
        // as something else; leaving it out is the lesser harm.
        if (IniDocument::isValidKey(e.text))
            doc.setValue(section, e.text, QString::number(e.group));
    }
}

} // namespace

QString ExclusionGroupName(int group)
{
    return groupText(kGroupNames, group);
}

QString ExclusionGroupDescription(int group)
{
    return groupText(kGroupDescriptions, group);
}

QString GlobalExclusionPath(const QString& jobFolder)
{
    return jobFolder + GlobalExclusionFileName;
}

// The order matters to TExclusionMatcher, which reports the first rule that hits. Texts starting
// with "." and holding no backslash, such as ".log" or ".~", become extension rules there; the
// others match anywhere in the path.
QList<TExclusionEntry> StandardExclusions()
{
    QList<TExclusionEntry> out;
    auto add = [&](int group, std::initializer_list<QStringView> texts) {
        for (QStringView t : texts)
            out.append({t.toString(), group});
    };
    add(egTemporary, {u"\\Cookies\\", u"\\EventCache\\", u"\\History.IE5\\", u"\\Microsoft\\Search\\", u"\\Temp\\",
                      u"\\Temporary Internet Files\\", u"\\#", u"\\$", u"\\{", u".log", u".tmp", u".~", u"~$",
                      u"~tmp", u"~."});
    add(egWindows, {u"\\LocalService\\", u"\\NetworkService\\", u"\\Prefetch\\", u"\\Recycler\\",
                    u"\\System Volume Information\\", u"\\System32\\Config\\", u"\\WinSxS\\", u"config.msi",
                    u"hiberfil.sys", u"iconcache.db", u"ntuser.dat", u"pagefile.sys", u"thumbs.db", u"usrclass.dat",
                    u".cpl", u".sys"});
    add(egPrograms, {u"\\MSOCache\\", u".dll", u".exe", u".lnk", u".scr"});
    return out;
}

IniStatus WriteDefaultExclusions(const QString& jobFolder, bool force)
{
    const QList<TExclusionEntry> entries = StandardExclusions();
    // The existence test happens under the file's lock, so two programs
    // starting at once write the list once.
    return TIniFile::Transact(GlobalExclusionPath(jobFolder), [&](IniDocument& doc, bool exists) {
        // An existing file is kept as it is unless force is set.
        if (exists && !force)
            return false;
        writeEntries(doc, entries);
        return true;
    });
}

QStringList ReadExclusionEntries(const QString& jobFolder)
{
    return TIniFile(GlobalExclusionPath(jobFolder)).ReadSection(ExclusionSection);
}

// A value that is not an integer, such as "abc", gives group 0 rather than dropping the entry.
QList<TExclusionEntry> ReadExclusionList(const QString& jobFolder)
{
    QList<TExclusionEntry> out;
    const auto values = TIniFile(GlobalExclusionPath(jobFolder)).ReadSectionValues(ExclusionSection);
    for (const auto& [key, value] : values) {
        bool ok = false;
        const int group = value.toInt(&ok);
        out.append({key, ok ? group : 0});
    }
    return out;
}

IniStatus SaveExclusionList(const QString& jobFolder, const QList<TExclusionEntry>& entries)
{
    return TIniFile::Transact(GlobalExclusionPath(jobFolder), [&](IniDocument& doc, bool) {
        writeEntries(doc, entries);
        return true;
    });
}

TExclusionMatcher::TExclusionMatcher(const QStringList& entries)
{
    for (const QString& e : entries) {
        if (e.isEmpty())
            continue; // would be "contained" in every path
        // An extension rule is one that starts with "." and has no backslash. "\\Temp\\" is a
        // substring rule and ".tmp" is an extension rule.
        m_rules.append({e, e.startsWith(u'.') && !e.contains(u'\\')});
    }
}

QString TExclusionMatcher::firstMatch(const QString& filePath) const
{
    // nameStart is 0 when there is no backslash. A dot counts only inside the file name: in
    // "C:\\a.b\\file" the dot lies before nameStart, so ext is empty. For "report.log.bak", ext is
    // ".bak", so ".log" misses. Containment, not equality, is used, so ".tmp" also hits ".tmp1".
    const qsizetype nameStart = filePath.lastIndexOf(u'\\') + 1;
    const qsizetype dot = filePath.lastIndexOf(u'.');
    const QStringView ext = dot >= nameStart ? QStringView(filePath).mid(dot) : QStringView();
    for (const Rule& r : m_rules) {
        const bool hit = r.extension ? (!ext.isEmpty() && ext.contains(r.text, Qt::CaseInsensitive))
                                     : filePath.contains(r.text, Qt::CaseInsensitive);
        if (hit)
            return r.text;
    }
    return QString();
}

void AddExclusionEntries(QList<TExclusionEntry>& list, const QString& typed, int group,
                         const std::function<bool(const QString&)>& isFolder)
{
    // Without a caller's test, the text is turned into a native path and checked on disk. An empty
    // native path counts as not a folder.
    auto folderTest = isFolder ? isFolder : [](const QString& text) {
        const QString native = TIniFile::toNative(text);
        return !native.isEmpty() && QFileInfo(native).isDir();
    };
    // One typed string may hold several entries separated by "|". For "a.txt | C:\\Data", two
    // entries are added, and the second gets a trailing backslash if it is a folder.
    const QStringList parts = typed.split(u'|');
    for (const QString& part : parts) {
        QString text = part.trimmed();
        if (text.isEmpty())
            continue;
        if (!text.endsWith(u'\\') && folderTest(text))
            text += u'\\';
        // Texts that differ only in case count as the same entry. The existing entry keeps its
        // text and position but takes the new group.
        auto same = std::find_if(list.begin(), list.end(), [&](const TExclusionEntry& e) {
            return e.text.compare(text, Qt::CaseInsensitive) == 0;
        });
        if (same != list.end())
            same->group = group;
        else
            list.append({text, group});
    }
}

} // namespace cv
