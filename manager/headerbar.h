#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace cv::manager {

// The bar above the pages: back button (btBack), title (lbTitle) and the
// arrows that step through a list (btPrev "<", btNext ">").
class THeaderBar final : public QWidget
{
    Q_OBJECT
public:
    explicit THeaderBar(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    QString Title() const;
    void SetBackVisible(bool visible);
    // Hidden unless a page asks for them.
    void SetArrows(bool visible, bool previousEnabled = false, bool nextEnabled = false);

Q_SIGNALS:
    void BackClicked();
    void StepClicked(int direction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_back;
    QLabel* m_title;
    QToolButton* m_prev;
    QToolButton* m_next;
};

} // namespace cv::manager
