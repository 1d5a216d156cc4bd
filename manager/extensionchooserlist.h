#pragma once

#include "manager/model/extensionchooser.h"

#include <QTreeWidget>

namespace cv::manager {

// The checkable extension list of the file-types and folders pages, with
// its three groups. `Changed` is emitted when the user checks an item.
class TExtensionChooserList final : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TExtensionChooserList(QWidget* parent = nullptr);

    void SetItems(const QList<TExtensionItem>& items);
    const QList<TExtensionItem>& Items() const { return m_items; }
    // Checks exactly the items that a typed mask names.
    void CheckMask(const QString& typed);

Q_SIGNALS:
    void Changed();

private:
    void showChecks();
    QList<TExtensionItem> m_items;
    QList<QTreeWidgetItem*> m_rows; // one per item
    bool m_filling = false;
};

} // namespace cv::manager
