#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;

namespace cv {
struct TMediaSet;
}

namespace cv::manager {

// One media set on the options page: caption with the on/off check, the
// picture of its type, the last use, and the links "Vorgaben" and
// "Medientyp". The page decides what the signals do.
class TMediaBox final : public QFrame
{
    Q_OBJECT
public:
    TMediaBox(int number, QWidget* parent = nullptr);

    int Number() const { return m_number; }
    void ShowSet(const TMediaSet& set, bool checked, const QString& usage);

Q_SIGNALS:
    void Switched(int number, bool on);
    void SetupRequested(int number);
    void TypeRequested(int number);
    void MenuRequested(int number, const QPoint& globalPos);
    void DoubleClicked(int number);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_number;
    QCheckBox* m_check = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_usage = nullptr;
};

} // namespace cv::manager
