/*
 * Checks typed exclusions before adding them to the list, and supplies the question asked before
 * the defaults are restored.
 */
#include "manager/model/exclusionedit.h"

#include "jobmodel/inifile.h"

using namespace Qt::StringLiterals;

namespace cv::manager {

bool AddExclusionsChecked(QList<TExclusionEntry>& list, const QString& typed, int group, QString* error,
                          bool* lastNotEmpty, const std::function<bool(const QString&)>& isFolder)
{
    const QStringList parts = typed.split(u'|');
    // Every part is checked before any is added, so one bad part leaves the list untouched; empty
    // parts pass the check.
    for (const QString& part : parts) {
        const QString text = part.trimmed();
        if (!text.isEmpty() && !IniDocument::isValidKey(text)) {
            if (error)
                *error = u"Der Eintrag \"%1\" kann nicht in die Ausschlussliste aufgenommen werden: Einträge "
                         "dürfen kein \">\" enthalten und nicht mit \"[\" beginnen."_s.arg(text);
            return false;
        }
    }
    // The whole typed text is passed on, not the trimmed parts.
    AddExclusionEntries(list, typed, group, isFolder);
    if (lastNotEmpty)
        *lastNotEmpty = !parts.last().trimmed().isEmpty();
    return true;
}

QString RestoreDefaultExclusionsQuestion()
{
    return u"Sind Sie sicher, dass Sie jetzt die Standardkonfiguration für die Ausschlussliste "
           "wiederherstellen möchten?"_s;
}

} // namespace cv::manager
