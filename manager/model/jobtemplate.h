#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace cv {
class TEventPump;
}

namespace cv::manager {

// The sixteen templates of the new job page (numbers 1 ... 16).
enum class TTemplateKind {
    UserFolder, // one [Folder] entry for a folder of the user
    FileTypes,  // [FileTypes] entries for an extension list
    Outlook,    // Outlook folders and HandleOutlook
    DataFolder, // the product's data folder
};

struct TJobTemplate
{
    int number = 0;
    QString name; // shown and proposed as job name
    QString description;
    int category = 0;
    QString picture; // "TEMPLATE_..."
    TTemplateKind kind = TTemplateKind::UserFolder;
    QStringList extensions; // file types: "doc", "docx"
};

const QList<TJobTemplate>& JobTemplates();
// nullptr outside 1 ... 16.
const TJobTemplate* FindJobTemplate(int number);
// Templates 7 ... 15 ask where to search.
bool TemplateAsksLocation(int number);

// One entry a template writes.
struct TJobEntry
{
    QString section;
    QString key;
    QString value;
    bool operator==(const TJobEntry&) const = default;
};

// Where and how a template searches.
struct TTemplateSearch
{
    bool wholeDrive = false; // false: the user's documents folder
    QChar drive;             // the chosen drive (whole-drive search, and Outlook always)
    QString dataPath;        // the product's data folder (template 16)
    const std::atomic_bool* cancel = nullptr;
    TEventPump* pump = nullptr;
};

struct TTemplateResult
{
    QList<TJobEntry> entries;
    bool found = false;     // false: the template found nothing, no job is made
    bool cancelled = false; // the search was stopped
};

TTemplateResult ApplyTemplate(const TJobTemplate& jobTemplate, const TTemplateSearch& search);

// The folders directly below a drive's root that a whole-drive search
// enters (Windows form, trailing "\"), hidden folders left out; on the
// system drive C: also the system trees that stand for the Windows and
// program-files folders (SystemTreesOnC).
QStringList DriveSearchFolders(QChar drive);
const QStringList& SystemTreesOnC();

} // namespace cv::manager
