/*
 * Shows a tray icon whose context menu has two disabled information lines, the next planned run
 * and the last logged result, plus commands to run all jobs now, open the main program or quit.
 * refresh rewrites both lines and the tooltip from the monitor and the protocol in the data
 * folder. It runs once at construction, on each changed signal of the monitor and just before the
 * menu opens, so the text stays current without polling.
 */
#include "apps/cvtray/trayicon.h"

#include "jobmodel/launch.h"
#include "tray/jobmonitor.h"
#include "tray/lastresult.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace cvtray {

TTrayIcon::TTrayIcon(cv::tray::TJobMonitor& monitor, const QString& dataFolder, QObject* parent)
    : QObject(parent), m_monitor(monitor), m_dataFolder(dataFolder)
{
    // The menu is created without a parent and deleted in the destructor; the tray icon is a child
    // of this object and is destroyed with it.
    m_menu = new QMenu();
    m_next = m_menu->addAction(QString());
    m_next->setEnabled(false);
    m_last = m_menu->addAction(QString());
    m_last->setEnabled(false);
    m_menu->addSeparator();
    connect(m_menu->addAction(u"Jetzt sichern"_s), &QAction::triggered, this,
            [this] { m_monitor.runAllNow(); });
    connect(m_menu->addAction(u"Corvane Backup öffnen"_s), &QAction::triggered, this,
            [] { cv::LaunchProgram(cv::ProgramFolder() + u"corvane"_s); });
    m_menu->addSeparator();
    connect(m_menu->addAction(u"Beenden"_s), &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(m_menu, &QMenu::aboutToShow, this, &TTrayIcon::refresh);

    m_icon = new QSystemTrayIcon(QIcon::fromTheme(u"drive-harddisk"_s), this);
    m_icon->setContextMenu(m_menu);
    connect(&m_monitor, &cv::tray::TJobMonitor::changed, this, &TTrayIcon::refresh);
    refresh();
    m_icon->show();
}

TTrayIcon::~TTrayIcon()
{
    delete m_menu;
}

void TTrayIcon::refresh()
{
    const QDateTime next = m_monitor.nextPlannedRun();
    const QLocale locale;
    // An invalid time means nothing is planned; the job name is shown only together with a time.
    const QString nextText = next.isValid()
                                 ? u"Nächste Ausführung: "_s + locale.toString(next, QLocale::ShortFormat) +
                                       u" ("_s + m_monitor.nextPlannedJob() + u')'
                                 : u"Keine geplante Ausführung"_s;
    const QString last = cv::tray::LastRunResult(m_dataFolder);
    m_next->setText(nextText);
    // An empty result from LastRunResult means the protocol holds no run yet.
    m_last->setText(last.isEmpty() ? u"Noch keine Sicherung im Protokoll"_s : u"Letztes Ergebnis: "_s + last);
    m_icon->setToolTip(u"Corvane Backup v5\n"_s + nextText);
}

} // namespace cvtray
