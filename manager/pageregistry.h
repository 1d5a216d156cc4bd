#pragma once

#include "manager/model/pages.h"

#include <QHash>
#include <functional>
#include <memory>

namespace cv::manager {

class TfCVUI5;
class TManagerPage;

// Which pages exist and how they are made. A page that is not registered
// is not built yet: its menu command is disabled and Back never leads there.
class TPageRegistry
{
public:
    using Factory = std::function<std::unique_ptr<TManagerPage>(TfCVUI5& form)>;

    struct TEntry
    {
        Factory make;
        bool takesDrops = false;
    };

    void Register(TPageId id, Factory make, bool takesDrops = false);
    bool Has(TPageId id) const { return m_entries.contains(id); }
    bool TakesDrops(TPageId id) const;
    std::unique_ptr<TManagerPage> Make(TPageId id, TfCVUI5& form) const;

    // The product's pages as far as they are built (menu, program
    // information, a stand-in protocol page for "/SHOWLOG").
    static TPageRegistry Product();

private:
    QHash<TPageId, TEntry> m_entries;
};

} // namespace cv::manager
