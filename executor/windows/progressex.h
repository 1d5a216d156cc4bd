#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace cv {

// The extended progress window: what is being done, on which file, and two
// bars. Widgets by object name: lbJob, lbFile, lbMode, lbFormat, lbDest,
// pbTotal, pbAction, btCancel.
class TfProgressEx final : public QWidget
{
    Q_OBJECT
public:
    explicit TfProgressEx(QWidget* parent = nullptr);

    // "Aktion:" := text, "Datei:" := "-".
    void SetAction(const QString& text);
    // Empty text keeps the last one.
    void SetFile(const QString& text);
    void SetTargetInfo(const QString& mode, const QString& format, const QString& destination);
    void SetTotalPercent(int percent);
    void SetActionPercent(int percent);
    // An action bar that moves without a measure.
    void SetBusy(bool busy);

    int TotalPercent() const;
    int ActionPercent() const;
    QString ActionText() const;
    QString FileText() const;

Q_SIGNALS:
    // "Abbrechen" or the window's close button.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_job;
    QLabel* m_file;
    QLabel* m_mode;
    QLabel* m_format;
    QLabel* m_dest;
    QProgressBar* m_total;
    QProgressBar* m_action;
    QPushButton* m_cancel;
    QString m_fileText;
    int m_actionPercent = 0;
};

} // namespace cv
