/*
 * Shows the report page's current row in detail: the saved version's data beside the file as it is
 * on disk now. It reads the row list and current index from TPageReport each time, so the current
 * row lives only in the report page. showRow writes every value label through m_fields, keyed by
 * the object names given in the constructor. Step, the arrow keys and the mouse wheel move the
 * report's current row and redraw. RestoreVersion hands the restore to the report page, asking
 * first when the two versions look identical.
 */
#include "manager/pagereportdetails.h"

#include "jobmodel/mediaset.h"
#include "manager/headerbar.h"
#include "manager/mainform.h"
#include "manager/pagereport.h"
#include "manager/pagereportwidgets.h"
#include "platform/paths.h"
#include "support/comnutil.h"
#include "support/messagedisplay.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// Edge length in pixels of the file type icon, used for both width and height.
constexpr int kIconSize = 48;

// Uses the locale's long date plus the time to the second; an invalid time gives "-". showRow also
// compares these texts, so two times that differ only below one second count as equal.
QString timeText(const QDateTime& t, const QLocale& locale)
{
    return t.isValid()
               ? locale.toString(t.date(), QLocale::LongFormat) + u' ' + t.time().toString(u"HH:mm:ss"_s)
               : u"-"_s;
}

} // namespace

QString VersionStateText(bool identical)
{
    return identical ? u"identisch"_s : u"unterschiedlich"_s;
}

// Each value label is stored in m_fields under its own object name, so showRow can fill all of
// them by key in one loop.
TPageReportDetails::TPageReportDetails(TfCVUI5& form) : TManagerPage(form, TPageId::ReportDetails)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    m_icon = new QLabel;
    m_icon->setObjectName(u"imFileIcon"_s);
    outer->addWidget(m_icon);
    auto* fields = new QFormLayout;
    const QList<QPair<QString, QString>> rows = {
        {u"lbFileName"_s, u"Dateiname:"_s},
        {u"lbFileType"_s, u"Dateityp:"_s},
        {u"lbFolder"_s, u"Im Ordner:"_s},
        {u"lbSavedSize"_s, u"Gesicherte Größe:"_s},
        {u"lbSavedTime"_s, u"Gesichert mit Stand vom:"_s},
        {u"lbCurrentSize"_s, u"Aktuelle Größe:"_s},
        {u"lbCurrentTime"_s, u"Aktueller Stand vom:"_s},
        {u"lbState"_s, u"Vergleich:"_s},
        {u"lbArchiveDate"_s, u"Archivierung:"_s},
        {u"lbMediaName"_s, u"Medium:"_s},
        {u"lbArchiveFolder"_s, u"Archivordner:"_s},
        {u"lbJobName"_s, u"Auftrag:"_s},
        {u"lbFormat"_s, u"Format:"_s},
        {u"lbFileCount"_s, u"Archivinhalt:"_s},
    };
    for (const auto& [name, caption] : rows) {
        auto* value = new QLabel;
        value->setObjectName(name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        fields->addRow(caption, value);
        m_fields.insert(name, value);
    }
    outer->addLayout(fields);
    auto* bottom = new QHBoxLayout;
    auto* restore = MakeReportLink(u"Dateiversion wiederherstellen"_s, u"hlReportRestore"_s);
    auto* position = new QLabel;
    position->setObjectName(u"lbPosition"_s);
    // The position label sits in the bottom bar, not the form, but goes into m_fields so the same
    // loop fills it.
    m_fields.insert(u"lbPosition"_s, position);
    bottom->addWidget(restore);
    bottom->addStretch(1);
    bottom->addWidget(position);
    outer->addLayout(bottom);
    outer->addStretch(1);
    connect(restore, &QPushButton::clicked, this, &TPageReportDetails::RestoreVersion);
}

// Looked up through the form on every call; the cast relies on the page registered as
// TPageId::Report being a TPageReport, and callers handle null.
TPageReport* TPageReportDetails::report() const
{
    return static_cast<TPageReport*>(Form().Page(TPageId::Report));
}

void TPageReportDetails::PageShown()
{
    showRow();
}

void TPageReportDetails::showRow()
{
    TPageReport* page = report();
    // With no report page or no current row, the labels keep whatever they showed before.
    const int current = page ? page->Current() : -1;
    if (current < 0)
        return;
    const int count = int(page->Rows().size());
    const TReportRow& row = page->Rows()[current];
    const QLocale locale;
    // One MIME database serves every call; MatchExtension picks the type from the file name alone,
    // so the archived file need not exist.
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(row.name(), QMimeDatabase::MatchExtension);
    // Falls back to the generic icon of the type when the theme lacks the specific one.
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    m_icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    const QFileInfo now(platform::toNativePath(row.sourcePath));
    // A missing path, or one that is not a regular file, shows "-" for the current size and time
    // and never counts as identical.
    const bool exists = now.isFile();
    const QString savedTime = timeText(row.modified, locale);
    const QString currentTime = exists ? timeText(now.lastModified(), locale) : u"-"_s;
    // Identical needs the file to exist, the same byte count and the same shown time, e.g.
    // 12:00:00.2 and 12:00:00.9 match, 12:00:00 and 12:00:01 do not. RestoreVersion and
    // Identical() read the kept result.
    m_identical = exists && now.size() == row.size && currentTime == savedTime;
    const QHash<QString, QString> values = {
        {u"lbFileName"_s, row.name()},
        {u"lbFileType"_s, type.comment()},
        {u"lbFolder"_s, row.folder()},
        {u"lbSavedSize"_s, FormatSize(row.size, locale) + u" ("_s + locale.toString(row.size) + u" Bytes)"_s},
        {u"lbSavedTime"_s, savedTime},
        {u"lbCurrentSize"_s,
         exists ? FormatSize(now.size(), locale) + u" ("_s + locale.toString(now.size()) + u" Bytes)"_s
                : u"-"_s},
        {u"lbCurrentTime"_s, currentTime},
        {u"lbState"_s, VersionStateText(m_identical)},
        {u"lbArchiveDate"_s, timeText(row.archiveDate, locale)},
        {u"lbMediaName"_s, row.mediaName},
        {u"lbArchiveFolder"_s, row.archiveFolder},
        {u"lbJobName"_s, row.jobName},
        {u"lbFormat"_s, FormatName(row.format)},
        {u"lbFileCount"_s, QString::number(row.fileCount) + u" Datei(en)"_s},
        {u"lbPosition"_s, QString::number(current + 1) + u" von "_s + QString::number(count)},
    };
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_fields.value(it.key())->setText(it.value());
    // Position is 1-based, so index 2 of 5 rows reads "3 von 5"; the back arrow needs index > 0,
    // and the forward arrow is off on the last row (index 4 of 5).
    Form().Header().SetArrows(true, current > 0, current + 1 < count);
}

// Moves relative to the report's current row without wrapping; a target outside 0 to size-1 is
// ignored. With no current row (-1), a step of +1 selects row 0.
void TPageReportDetails::Step(int direction)
{
    TPageReport* page = report();
    if (!page)
        return;
    const int target = page->Current() + direction;
    if (target < 0 || target >= page->Rows().size())
        return;
    page->SetCurrent(target);
    showRow();
}

bool TPageReportDetails::PageKey(QKeyEvent& key)
{
    // Left/Up go to the previous row, Right/Down to the next; any other key returns false so the
    // caller can handle it.
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        Step(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        Step(1);
        return true;
    default:
        return false;
    }
}

void TPageReportDetails::wheelEvent(QWheelEvent* event)
{
    // One row per wheel event whatever the delta's size: rolling up (positive y) goes back, down
    // goes forward. The event is always accepted so it does not reach the parent.
    const int delta = event->angleDelta().y();
    if (delta != 0)
        Step(delta > 0 ? -1 : 1);
    event->accept();
}

void TPageReportDetails::RestoreVersion()
{
    TPageReport* page = report();
    if (!page || page->Current() < 0)
        return;
    // m_identical comes from the last showRow; only then is the user asked, and answering no
    // cancels.
    if (m_identical &&
        !MessageDisplay().AskYesNo(
            u"Sind Sie sicher, dass Sie eine identische Dateiversion wiederherstellen möchten?"_s))
        return;
    // The report page restores its own current row, which Step keeps equal to the row shown here.
    page->RestoreCurrent();
}

} // namespace cv::manager
