#pragma once

#include "manager/model/backupplan.h"
#include "manager/page.h"

#include <QList>
#include <array>

class QScrollBar;

namespace cv::manager {

class TPlanCardView;

// "Mein Backup-Plan": one card per job of the job list, in its order, one
// or two at a time, scrolled sideways. Only the shown cards have widgets,
// so the page opens as fast with 200 jobs as with two.
//
// Objects: frCard1, frCard2 (the shown cards; inside each btJob, lbTarget1
// ... 5, btFormat1 ... 5, btTiming1 ... 5, lbNumber), sbCards.
class TPageBackupPlan final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageBackupPlan(TfCVUI5& form);

    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;
    void Step(int direction) override;

    const QList<TPlanCard>& Cards() const { return m_cards; }
    // Index of the leftmost card shown.
    int FirstShown() const { return m_first; }
    int ShownCount() const;
    void ScrollTo(int first);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCards();
    void jumpToLetter(const QString& text);
    int lastFirst() const;

    QList<TPlanCard> m_cards;
    std::array<TPlanCardView*, 2> m_views{};
    QScrollBar* m_scroll = nullptr;
    int m_first = 0;
    bool m_returning = false;
};

// Opens target `target`'s schedule or options page of a job from a view
// across all jobs (plan, calendar); Back returns to that view.
void OpenJobTargetPage(TfCVUI5& form, const QString& jobPath, int target, TPageId page);

} // namespace cv::manager
