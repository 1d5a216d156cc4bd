/*
 * Runs one medium search, chosen by the medium string: "@" plus a number searches FTP sets, a
 * pseudo-drive letter searches its disc image, and any other letter goes to the local drive
 * search. Each result is converted into one TMediumSearch.
 */
#include "restore/mediumsearch.h"

#include "restore/discrestoremedium.h"
#include "restore/ftprestoremedium.h"

using namespace Qt::StringLiterals;

namespace cv {

namespace {

void tell(const TSearchStatus& status, const QString& text)
{
    if (status)
        status(text);
}

TMediumSearch fromLocal(const TMediumSearchResult& r)
{
    // Reached is simply the inverse of "not ready". refusedNames stays empty, because only FTP
    // listings fill it.
    return {r.rows, r.deletedLinks, {}, !r.notReady, r.cancelled};
}

TMediumSearch searchFtp(int number, const TRestoreEnvironment& env, TMessageDisplay& messages,
                        const TSearchStatus& status)
{
    TMediumSearch result;
    // Starts false and becomes true once any searched set connected. Number 0, from "@" alone or
    // "@x", searches every configured set.
    result.reached = false;
    for (const TRestoreEnvironment::FtpSet& set : env.ftpSets) {
        if (number != 0 && set.number != number)
            continue;
        tell(status, u"Server-Verbindung wird aufgebaut"_s);
        TFtpSearchResult r = SearchFtpSet(set, env, messages, [&status] {
            tell(status, u"Wiederherstellungsinformationen werden ermittelt"_s);
        });
        result.reached = result.reached || r.connected;
        result.rows += r.rows;
        result.deletedLinks += r.deletedLinks;
        result.refusedNames += r.refusedNames;
    }
    // Rows gathered from several sets are sorted again as one list.
    SortArchiveRows(result.rows);
    return result;
}

} // namespace

TMediumSearch SearchMedium(const QString& medium, const QString& folder, const TRestoreEnvironment& env,
                           TMessageDisplay& messages, const std::function<bool()>& keepGoing,
                           const TSearchStatus& status)
{
    if (medium.startsWith(u'@'))
        return searchFtp(medium.mid(1).toInt(), env, messages, status);
    tell(status, u"Wiederherstellungsinformationen werden gesucht"_s);
    // An empty medium gives a null letter; a lower-case letter is treated as its upper-case drive.
    const QChar letter = medium.isEmpty() ? QChar() : medium.at(0).toUpper();
    if (IsImageDrive(letter)) {
        const TMediumSearchResult r = SearchDiscImage(letter, folder, env, keepGoing);
        ShowSearchOutcome(r, letter, messages);
        return fromLocal(r);
    }
    return fromLocal(SearchLocalDriveWithMessages(letter, folder, messages, keepGoing));
}

} // namespace cv
