#pragma once

#include "manager/page.h"

namespace cv::manager {

// The main menu: three groups of three commands (objects cmd11 ... cmd33),
// each opened by a click or its letter key. Commands of pages that are not
// built are disabled.
class TPageMenu final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageMenu(TfCVUI5& form);

    QString Title() const override;
    void PageShown() override;
    bool PageKey(QKeyEvent& key) override;

    // The command number of a key, 0 for none. Ü is Qt::Key_Udiaeresis, or
    // the key in its place on layouts without it (";" on a US keyboard).
    static int CommandOfKey(const QKeyEvent& key);
};

} // namespace cv::manager
