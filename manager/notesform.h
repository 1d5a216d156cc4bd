#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace cv::manager {

// "Auftragsnotizen": the notes of one job, saved with "OK" (empty text
// removes the notes file). A failed save says so and keeps the window.
// Objects: TfNotes, edNotes, btOk, btCancel.
class TfNotes final : public QDialog
{
    Q_OBJECT
public:
    TfNotes(const QString& jobPath, QWidget* parent);

    void accept() override;

private:
    QString m_jobPath;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace cv::manager
