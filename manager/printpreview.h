#pragma once

#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace cv::manager {

// The way a printout reaches paper: a preview of the pages whose print
// command opens the system print dialog. Tests put an answering fake in
// its place (print into a PDF file, or cancel).
class TPrintPreview
{
public:
    // Paints the printout onto the printer it is given; false when
    // nothing could be printed.
    using Paint = std::function<bool(QPrinter& printer)>;

    virtual ~TPrintPreview() = default;
    // True when the pages were printed; false when the preview or the
    // dialog was cancelled.
    virtual bool PreviewAndPrint(QWidget* parent, const QString& title, const Paint& paint) = 0;
};

// The process-wide preview; Qt's print preview until another is installed.
TPrintPreview& PrintPreview();
// nullptr: back to Qt's print preview.
void InstallPrintPreview(std::unique_ptr<TPrintPreview> preview);

} // namespace cv::manager
