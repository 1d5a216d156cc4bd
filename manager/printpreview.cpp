/*
 * Supplies the process-wide print preview. PrintPreview creates a Qt-backed preview on first use
 * unless InstallPrintPreview has put another in its place. That preview opens a modal dialog whose
 * pages are painted by the caller's Paint function.
 */
#include "manager/printpreview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace cv::manager {

namespace {

class TQtPrintPreview final : public TPrintPreview
{
public:
    bool PreviewAndPrint(QWidget* parent, const QString& title, const Paint& paint) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        QPrintPreviewDialog preview(&printer, parent);
        preview.setObjectName(QStringLiteral("dlgPrintPreview"));
        preview.setWindowTitle(title);
        // The preview and its print command both paint through this signal;
        // the dialog is accepted only after printing, which paints last.
        bool lastPaintOk = false;
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&](QPrinter* target) { lastPaintOk = paint(*target); });
        // exec blocks until the dialog closes; the pages count as printed only when the dialog was
        // accepted and the paint that ran last reported success.
        const bool accepted = preview.exec() == QDialog::Accepted;
        return accepted && lastPaintOk;
    }
};

std::unique_ptr<TPrintPreview>& installed()
{
    static std::unique_ptr<TPrintPreview> preview;
    return preview;
}

} // namespace

TPrintPreview& PrintPreview()
{
    if (!installed())
        installed() = std::make_unique<TQtPrintPreview>();
    return *installed();
}

void InstallPrintPreview(std::unique_ptr<TPrintPreview> preview)
{
    installed() = std::move(preview);
}

} // namespace cv::manager
