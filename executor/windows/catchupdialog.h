#pragma once

#include "executor/catchup/catchup.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QTimer>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cv {

// The dialog "Versäumte Datensicherungen" of run mode "/16". Widgets by
// object name: lbHeading, lbText, lvCatchUp (columns "Auftrag",
// "Zielmedium", "Geplante Ausführung", "Zuletzt ausgeführt"; every row
// checkable), btAnnulate, btOk, btCancel.
class TfCatchUp final : public QDialog
{
    Q_OBJECT
public:
    // Item data of column 0: the index of the row as given (Qt::UserRole),
    // the third time's text and the job file (never shown).
    static constexpr int RowIndexRole = Qt::UserRole;
    static constexpr int ThirdTimeRole = Qt::UserRole + 1;
    static constexpr int JobFileRole = Qt::UserRole + 2;

    // Rows are shown in the given order (the engine sorts them), all
    // checked.
    TfCatchUp(const QList<TCatchUpRow>& rows, TCatchUpDialog::Annulate annulate, QWidget* parent = nullptr);
    ~TfCatchUp() override;

    // The pause after a single cancellation (1000 ms).
    void SetAnnulateWaitMs(int ms) { m_annulateWaitMs = ms; }
    // Without input for that long the dialog closes as confirmed; 0: never.
    void SetIdleTimeout(int ms);
    bool TimedOut() const { return m_timedOut; }
    // When `*stop` becomes true the dialog closes as cancelled and Stopped()
    // says so.
    void SetStopFlag(const std::atomic_bool* stop);
    bool Stopped() const { return m_stopped; }

    // The rows still in the list with their check marks, in list order.
    QList<TCatchUpRow> Rows() const;

    QTreeWidget* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void annulateSelected();
    void onIdle();

    QList<TCatchUpRow> m_rows;
    TCatchUpDialog::Annulate m_annulate;
    QTreeWidget* m_list;
    QPushButton* m_annulateButton;
    QTimer m_idle;
    QTimer m_stopPoll;
    const std::atomic_bool* m_stop = nullptr;
    bool m_stopped = false;
    int m_annulateWaitMs = 1000;
    bool m_timedOut = false;
    bool m_filtering = false;
};

// The picture of a row: the target number 1 ... 5 on its own colour; an
// empty icon for anything else. The same object for the same number.
QIcon CatchUpTargetIcon(int target);

// What cvexec installs with a display: shows TfCatchUp modally.
class TWindowCatchUpDialog final : public TCatchUpDialog
{
public:
    TCatchUpAnswer Ask(const QList<TCatchUpRow>& rows, const Annulate& annulate, int idleTimeoutMs,
                       const std::atomic_bool* stop) override;
};

} // namespace cv
