#pragma once

#include "manager/page.h"

class QLineEdit;

namespace cv::manager {

// Stands in for a page that is not built yet: its title, a line saying so
// and a text field (edStandIn). On an editor page a change of the field
// sets the dirty flag, so the frame's rules can be tried on it. Tests give
// it a drop rule and record its hooks.
class TStandInPage final : public TManagerPage
{
    Q_OBJECT
public:
    TStandInPage(TfCVUI5& form, TPageId id);

    // Drop rule for tests: files only (folders refused) or anything.
    enum class TDropRule { None, FilesOnly, Anything };
    void SetDropRule(TDropRule rule) { m_dropRule = rule; }

    bool TakeDrop(const QStringList& paths) override;
    void Notice(int code) override;
    bool PageKey(QKeyEvent& key) override;

    QStringList DroppedPaths() const { return m_dropped; }
    QList<int> Notices() const { return m_notices; }
    // Keys that reached the page's hook (Qt key codes).
    QList<int> Keys() const { return m_keys; }

private:
    QLineEdit* m_edit = nullptr;
    TDropRule m_dropRule = TDropRule::None;
    QStringList m_dropped;
    QList<int> m_notices;
    QList<int> m_keys;
};

} // namespace cv::manager
