#pragma once

#include "manager/page.h"

#include <QList>

class QLabel;

namespace cv::manager {

class TMediaBox;

// "Optionen": the bar "Allgemein", "Verschlüsselung", "Ausschlussliste",
// the same three as menu entries, and the media area "Meine Backup-Medien
// und Standard-Vorgaben" with one box per media set.
class TPageOptions final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageOptions(TfCVUI5& form);

    void PageShown() override;

private:
    void showMedia();
    void switchMedia(int number, bool on);
    void openSetup(int number);
    void openType(int number);
    void showMenu(int number, const QPoint& globalPos);

    QList<TMediaBox*> m_boxes;
    QLabel* m_hint = nullptr;
};

} // namespace cv::manager
