#pragma once

#include "manager/page.h"

namespace cv::manager {

// "Optionen": the bar "Allgemein", "Verschlüsselung", "Ausschlussliste"
// and the same three as menu entries. The media area of this page is not
// built here.
class TPageOptions final : public TManagerPage
{
    Q_OBJECT
public:
    explicit TPageOptions(TfCVUI5& form);
};

} // namespace cv::manager
