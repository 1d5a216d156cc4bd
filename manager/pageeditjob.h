#pragma once

#include "jobmodel/jobfile.h"
#include "manager/page.h"

#include <QStringList>
#include <array>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace cv::manager {

// One job: its element groups (marked when their section has an entry),
// its five targets as switches captioned with the media sets, notes and the
// start button. Showing the page and stepping through the list never write
// the job file; only a switch the user turns does.
//
// Objects: imNotes (notes picture, its hint the note's beginning), lnNotes,
// btFiles, btFileTypes, btFolders, btDrives, btOverview (property
// "cvMarked"), lbTargets, swTarget1 ... swTarget5, lnSchedule1 ... 5,
// lnOptions1 ... 5, menus mnTarget1 ... 5 (acSchedule, acOptions,
// acToggle), page menu mnJob (acFiles ... acOverview, acNotes, acRun),
// btStart.
class TPageEditJob final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageEditJob(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;
    void Step(int direction) override;

    // Position of the open job in the job list, -1 when it was not opened from there.
    int ListPosition() const { return m_position; }
    // The target whose "Zeitpunkt" or "Optionen" was opened last (1 ... 5).
    int OpenTarget() const { return m_openTarget; }
    // The plan and the calendar open a target page of a job directly.
    void SetOpenTarget(int target) { m_openTarget = target; }
    // Opens the notes window (not modal to the program: it returns at once).
    void OpenNotes();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TTargetRow
    {
        QCheckBox* toggle = nullptr;
        QPushButton* schedule = nullptr;
        QPushButton* options = nullptr;
        QMenu* menu = nullptr;
    };

    void load();
    void updateTargetLinks();
    void switchTarget(int target, bool on);
    void openTargetPage(int target, int page);
    void openElementPage(int page);
    void run();
    void updateArrows();

    QString m_path;
    QStringList m_list; // the job list's paths when opened from there
    int m_position = -1;
    int m_openTarget = 1;
    bool m_hasElement = false;
    QToolButton* m_notes = nullptr;
    std::array<QPushButton*, 5> m_elements{};
    QLabel* m_targetsHeading = nullptr;
    std::array<TTargetRow, TargetCount> m_targets{};
    QPushButton* m_start = nullptr;
    QMenu* m_menu = nullptr;
};

// The target the target pages show: the job page's, 1 when it was never built.
int OpenTargetOf(const TfCVUI5& form);

} // namespace cv::manager
