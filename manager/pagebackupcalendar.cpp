/*
 * Shows a backup calendar of three days. PageShown reads every job's schedule once with loadJobs,
 * fills the media legend and calls ShowDay. ShowDay asks BuildCalendar for the three days and sets
 * tooltips and accessible names. fitCells then turns each row's entries into rich-text links that
 * fit the cell width, and placeMarker lays the today band and the current-time line over the grid.
 * Grid resizes refit the cells; wheel, keys and header arrows move the middle day; a minute timer
 * moves the marker. "j:" and "t:" links open the job or a target's schedule page and set
 * m_returning, so the next showing keeps the day.
 */
#include "manager/pagebackupcalendar.h"

#include "jobmodel/inifile.h"
#include "jobmodel/jobfile.h"
#include "jobmodel/spooler.h"
#include "manager/headerbar.h"
#include "manager/mainform.h"
#include "manager/model/backupcalendar.h"
#include "manager/model/joblist.h"
#include "manager/pagebackupplan.h"
#include "platform/clock.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

constexpr int kNoDay = -1;
constexpr int kMarkerHeight = 2;

QString letterColour(int target)
{
    // Index target - 1, so callers must pass 1 ... 5; target 1 gets the first colour.
    static const std::array<QString, 5> colours{u"#1a5fb4"_s, u"#26a269"_s, u"#c64600"_s, u"#813d9c"_s,
                                                u"#865e3c"_s};
    return colours[std::size_t(target - 1)];
}

QChar targetLetter(int target)
{
    // Target 1 gives 'A' and target 5 gives 'E'.
    return QChar(u'A' + (target - 1));
}

// The letter picture of media set 1 ... 5 as rich text.
QString letterPicture(int target)
{
    return u"<span style=\"background-color:%1; color:white; font-weight:bold;\">&nbsp;%2&nbsp;</span>"_s.arg(
        letterColour(target), targetLetter(target));
}

// Rows 0 and 1 are start-up and shutdown. A row r from 2 on is hour r - 2, e.g. row 9 gives
// "07:00" and row 25 gives "23:00".
QString rowLabelText(int row)
{
    if (row == 0)
        return u"Windows-Start"_s;
    if (row == 1)
        return u"Herunterfahren"_s;
    return u"%1:00"_s.arg(row - 2, 2, 10, QChar(u'0'));
}

// A line below the shutdown row and below the 7:00 and 16:00 rows.
bool separatorBelow(int row)
{
    // Hour rows start at 2, so 7:00 is row 9 and 16:00 is row 18.
    return row == 1 || row == 2 + 7 || row == 2 + 16;
}

QString cellStyle(int row)
{
    // Transparent, so that the today band below the cells shows through.
    return u"QLabel { background: transparent; border-left: 1px solid #d0d0d0; border-bottom: %1; "
           "padding: 1px 4px; }"_s.arg(separatorBelow(row) ? u"2px solid #555"_s : u"1px solid #d0d0d0"_s);
}

} // namespace

TPageBackupCalendar::TPageBackupCalendar(TfCVUI5& form) : TManagerPage(form, TPageId::BackupCalendar)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    m_grid = new QWidget;
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Grid row 0 holds the day headings in columns 1 ... 3; column 0 is left for the row labels.
    for (int d = 0; d < 3; ++d) {
        auto* label = new QLabel;
        label->setObjectName(u"lbDay%1"_s.arg(d));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(0);
        // Ignored width and minimum 0 let the equal stretches, not the text lengths, share the
        // width among the three days.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_dayLabels[std::size_t(d)] = label;
        grid->addWidget(label, 0, d + 1);
        grid->setColumnStretch(d + 1, 1);
    }
    // Calendar row `row` sits in grid row row + 1, because grid row 0 holds the headings.
    for (int row = 0; row < CalendarRowCount; ++row) {
        auto* label = new QLabel(rowLabelText(row));
        label->setObjectName(u"lbRow%1"_s.arg(row));
        label->setStyleSheet(u"QLabel { border-bottom: %1; padding: 1px 6px 1px 0; }"_s.arg(
            separatorBelow(row) ? u"2px solid #555"_s : u"1px solid #d0d0d0"_s));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row + 1, 0);
        for (int d = 0; d < 3; ++d) {
            auto* cell = new QLabel;
            cell->setObjectName(u"lbCell%1_%2"_s.arg(d).arg(row));
            cell->setTextFormat(Qt::RichText);
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            cell->setMinimumWidth(0);
            cell->setStyleSheet(cellStyle(row));
            // Link clicks in every cell go to openLink, which reads the job and target from the
            // link text.
            connect(cell, &QLabel::linkActivated, this, &TPageBackupCalendar::openLink);
            m_cells[std::size_t(d)][std::size_t(row)] = cell;
            grid->addWidget(cell, row + 1, d + 1);
        }
    }
    // The grid's Resize events reach eventFilter, which refits the texts to the new widths and
    // moves the marker.
    m_grid->installEventFilter(this);
    m_grid->setObjectName(u"pnGrid"_s);
    m_grid->setStyleSheet(u"#pnGrid { background: white; }"_s);
    // Today's column is tinted by a band below the cells: a step then needs no new style sheets.
    m_todayBand = new QFrame(m_grid);
    m_todayBand->setObjectName(u"frToday"_s);
    m_todayBand->setStyleSheet(u"background: #fff6d5;"_s);
    // lower puts the band beneath the cell labels, whose transparent background lets the tint
    // show.
    m_todayBand->lower();
    m_todayBand->hide();
    m_now = new QFrame(m_grid);
    m_now->setObjectName(u"frNow"_s);
    m_now->setAccessibleName(u"Aktuelle Uhrzeit"_s);
    m_now->setStyleSheet(u"background: #e01b24;"_s);
    m_now->hide();

    m_area = new QScrollArea;
    m_area->setObjectName(u"saRows"_s);
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setAccessibleName(u"Kalender"_s);
    m_area->setFocusPolicy(Qt::NoFocus); // Tab goes from entry to entry
    m_area->setWidget(m_grid);
    // The viewport's wheel events are taken in eventFilter and turned into day steps instead of
    // vertical scrolling.
    m_area->viewport()->installEventFilter(this);
    layout->addWidget(m_area, 1);

    m_legend = new QLabel;
    m_legend->setObjectName(u"lbLegend"_s);
    m_legend->setTextFormat(Qt::RichText);
    m_legend->setWordWrap(true);
    layout->addSpacing(6);
    layout->addWidget(m_legend);

    // The marker moves with the clock while the page is open.
    m_minute = new QTimer(this);
    // The timer fires every 60 000 ms, i.e. once a minute, to move the marker.
    m_minute->setInterval(60 * 1000);
    connect(m_minute, &QTimer::timeout, this, &TPageBackupCalendar::placeMarker);
}

void TPageBackupCalendar::PageShown()
{
    loadJobs();
    // The visible legend uses the coloured letter pictures with HTML-escaped captions. The
    // accessible name below uses plain letters and raw captions, because a screen reader cannot
    // see the colours.
    QString legend = u"Backup-Medien:&nbsp;&nbsp;"_s;
    for (int n = 1; n <= 5; ++n)
        legend += letterPicture(n) + u": "_s + Form().MediaTable()[n].caption.toHtmlEscaped() +
                  u"&nbsp;&nbsp;&nbsp; "_s;
    m_legend->setText(legend);
    QString plain = u"Backup-Medien:"_s;
    for (int n = 1; n <= 5; ++n)
        plain += u' ' + targetLetter(n) + u": "_s + Form().MediaTable()[n].caption + u';';
    m_legend->setAccessibleName(plain);
    // Back from a job or schedule page returns to the day that was shown.
    ShowDay(m_returning && m_middle.isValid() ? m_middle : platform::Clock::current().now().date());
    // m_returning is reset after use, so a later showing from elsewhere opens on today.
    m_returning = false;
    m_minute->start();
}

void TPageBackupCalendar::loadJobs()
{
    // Every job of the folder in the job list's order, read once.
    QList<TJobItemInfo> items;
    // Each job file of the start-up job folder becomes one item; its name comes from the path.
    for (const QString& path : ListJobFiles(Form().Startup().jobFolder)) {
        TJobItemInfo item;
        item.path = path;
        item.name = JobNameFromPath(path);
        items.append(item);
    }
    // After SortJobItems, m_jobs and m_paths share one position per job, and m_jobIndex maps the
    // name to it. If two jobs share a name, the index keeps the later one.
    SortJobItems(items);
    m_jobs.clear();
    m_paths.clear();
    m_jobIndex.clear();
    for (const TJobItemInfo& item : std::as_const(items)) {
        m_jobIndex.insert(item.name, int(m_jobs.size()));
        m_jobs.append(ReadJobSchedule(TIniFile(item.path)));
        m_paths.append(item.path);
    }
}

void TPageBackupCalendar::ShowDay(const QDate& middle)
{
    m_middle = middle;
    TTargetSelection enabled{};
    // Medium n's enabled flag goes to index n - 1 of the selection handed to BuildCalendar.
    for (int n = 1; n <= 5; ++n)
        enabled[std::size_t(n - 1)] = Form().MediaTable()[n].enabled;
    m_days = BuildCalendar(m_jobs, enabled, middle);
    const QDate today = platform::Clock::current().now().date();
    for (int d = 0; d < 3; ++d) {
        // m_days is indexed 0 ... 2 here, so the code relies on BuildCalendar returning three
        // days.
        const QDate date = m_days[d].date;
        QLabel* heading = m_dayLabels[std::size_t(d)];
        // The date uses the default locale's weekday name followed by day.month.year.
        heading->setText(QLocale().toString(date, u"dddd, dd.MM.yyyy"_s));
        QFont f = heading->font();
        // The heading of today's column is bold; the other two are reset to normal.
        f.setBold(date == today);
        heading->setFont(f);
        for (int row = 0; row < CalendarRowCount; ++row) {
            QLabel* cell = m_cells[std::size_t(d)][std::size_t(row)];
            const QString text = RowText(d, row);
            cell->setToolTip(text);
            // The accessible name joins the date heading and the row label, so a screen reader
            // hears the day and the hour of the cell.
            cell->setAccessibleName(heading->text() + u", "_s + rowLabelText(row));
            cell->setAccessibleDescription(text);
        }
    }
    fitCells();
    placeMarker();
    if (Form().CurrentPage() == Id())
        Form().Header().SetArrows(true, true, true);
}

QString TPageBackupCalendar::RowText(int day, int row) const
{
    // Indices out of range give an empty string instead of reaching m_days.
    if (day < 0 || day >= m_days.size() || row < 0 || row >= CalendarRowCount)
        return QString();
    return CalendarRowText(CalendarRowEntries(m_days[day], row));
}

void TPageBackupCalendar::fitCells()
{
    for (int d = 0; d < m_days.size(); ++d) {
        for (int row = 0; row < CalendarRowCount; ++row) {
            QLabel* cell = m_cells[std::size_t(d)][std::size_t(row)];
            const QList<TCalendarEntry>& entries = CalendarRowEntries(m_days[d], row);
            // Only the first `kept` entries of a row are drawn; the rest are never considered
            // here.
            const qsizetype kept = CalendarRowKept(entries);
            const QFontMetrics fm(cell->font());
            QFont boldFont = cell->font();
            boldFont.setBold(true);
            // Measures the width of one letter picture: a bold letter padded by non-breaking
            // spaces, as letterPicture builds it.
            const int letterWidth = QFontMetrics(boldFont).horizontalAdvance(u"\u00A0A\u00A0"_s);
            // Room inside the padding and border, and for a following " ...".
            const int room = cell->contentsRect().width() - 10;
            const int ellipsis = fm.horizontalAdvance(u" ..."_s);
            QString html;
            int used = 0;
            qsizetype shown = 0;
            for (; shown < kept; ++shown) {
                const TCalendarEntry& e = entries[shown];
                const int job = m_jobIndex.value(e.jobName, -1);
                // The width of one entry is the quoted name, plus two spaces before every entry
                // but the first, plus a space and a letter picture per target. E.g. a name of 60
                // px with two targets, a 3 px space and 14 px letters needs 60 + 2 × 17 = 94 px.
                const int width = fm.horizontalAdvance(u"'"_s + e.jobName + u"'"_s) +
                                  (shown > 0 ? fm.horizontalAdvance(u"  "_s) : 0) +
                                  int(e.targets.size()) * (fm.horizontalAdvance(u' ') + letterWidth);
                const bool last = shown + 1 == kept;
                // Stops at the first entry that does not fit, keeping room for " ..." unless this
                // is the last kept entry. E.g. room 200, used 120, width 70, ellipsis 15: 205 >
                // 200, so the loop breaks.
                if (used + width + (last ? 0 : ellipsis) > room)
                    break;
                used += width;
                if (shown > 0)
                    html += u"&nbsp; "_s;
                // The link carries the job's position in m_jobs; a name missing from m_jobIndex
                // gives -1, which openLink rejects.
                html += u"<a href=\"j:%1\" style=\"color:#1a5fb4; text-decoration:none;\">'%2'</a>"_s.arg(job)
                            .arg(e.jobName.toHtmlEscaped());
                for (int t : e.targets)
                    html +=
                        u" <a href=\"t:%1:%2\" style=\"text-decoration:none;\">%3</a>"_s.arg(job).arg(t).arg(
                            letterPicture(t));
            }
            if (shown < kept)
                html += shown > 0 ? u" ..."_s : u"..."_s;
            cell->setText(html);
            // Only cells with entries take the focus, so Tab walks the entries.
            cell->setTextInteractionFlags(kept > 0
                                              ? Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard
                                              : Qt::NoTextInteraction);
            cell->setFocusPolicy(kept > 0 ? Qt::StrongFocus : Qt::NoFocus);
        }
    }
}

void TPageBackupCalendar::placeMarker()
{
    const QDateTime now = platform::Clock::current().now();
    // The last matching day wins; with three distinct dates at most one can match today.
    int day = kNoDay;
    for (int d = 0; d < m_days.size(); ++d)
        if (m_days[d].date == now.date())
            day = d;
    // When today is not among the three days, neither the band nor the marker is shown.
    if (day == kNoDay) {
        m_now->hide();
        m_todayBand->hide();
        return;
    }
    const QLabel* first = m_cells[std::size_t(day)][0];
    const QLabel* last = m_cells[std::size_t(day)][CalendarRowCount - 1];
    // The band covers today's column from the top of the first cell to the bottom of the last. The
    // +1 is needed because QRect::bottom is inclusive.
    m_todayBand->setGeometry(first->x(), first->y(), first->width(),
                             last->geometry().bottom() - first->y() + 1);
    m_todayBand->show();
    m_todayBand->lower();
    // Hour h sits in row 2 + h, e.g. 14:30 uses row 16.
    const QLabel* cell = m_cells[std::size_t(day)][std::size_t(2 + now.time().hour())];
    // The line is placed proportionally to the minute, e.g. a cell at y 300 and 24 px high gives y
    // 312 at minute 30.
    const int y = cell->y() + cell->height() * now.time().minute() / 60;
    // At late minutes the clamp keeps the 2 px marker inside its hour cell instead of letting it
    // slide into the next row.
    m_now->setGeometry(cell->x(), std::min(y, cell->y() + cell->height() - kMarkerHeight), cell->width(),
                       kMarkerHeight);
    m_now->show();
    // raise keeps the marker above the cells, while the band stays below them.
    m_now->raise();
}

void TPageBackupCalendar::openLink(const QString& link)
{
    // "j:3" splits into ["j", "3"] and "t:3:2" into ["t", "3", "2"]; field 1 is the job's
    // position.
    const QStringList parts = link.split(u':');
    bool ok = false;
    const int job = parts.value(1).toInt(&ok);
    // A missing, non-numeric or out-of-range job index, such as the -1 from an unknown name, opens
    // nothing.
    if (!ok || job < 0 || job >= m_paths.size())
        return;
    // The flag is set before the other page opens, so the PageShown that follows on return
    // restores m_middle.
    m_returning = true;
    if (parts.size() == 2 && parts[0] == u"j"_s) {
        Form().SetOpenJob(m_paths[job]);
        Form().OpenPage(TPageId::EditJob);
    } else if (parts.size() == 3 && parts[0] == u"t"_s) {
        // Opens the schedule page of target parts[2] for that job through the same helper the plan
        // page uses.
        OpenJobTargetPage(Form(), m_paths[job], parts[2].toInt(), TPageId::TargetSchedule);
    }
}

void TPageBackupCalendar::Step(int direction)
{
    // direction -1 or +1 moves the middle day and rebuilds all three columns from the stored
    // schedules.
    ShowDay(m_middle.addDays(direction));
}

bool TPageBackupCalendar::PageKey(QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        Step(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        Step(1);
        return true;
    case Qt::Key_Home:
        // Home returns to the day of the platform clock.
        ShowDay(platform::Clock::current().now().date());
        return true;
    default:
        return false;
    }
}

bool TPageBackupCalendar::eventFilter(QObject* watched, QEvent* event)
{
    // A grid resize changes the cell widths, so the texts are cut anew and the marker is moved.
    if (watched == m_grid && event->type() == QEvent::Resize) {
        fitCells();
        placeMarker();
    } else if (m_area && watched == m_area->viewport() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true consumes the wheel event, so the scroll area does not scroll as well.
        return true;
    }
    return TManagerPage::eventFilter(watched, event);
}

void TPageBackupCalendar::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // The vertical delta is preferred and the horizontal one is used only when it is zero. Each
    // event moves one day regardless of its size; turning up (positive) goes back.
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    if (amount != 0)
        Step(amount > 0 ? -1 : 1);
    event->accept();
}

} // namespace cv::manager
