/*
 * Prints the emergency plan and the emergency data card. Each print first passes the shared
 * TPrintAuthorisation, whose waits mark the form busy. It then runs the preview, whose paint
 * callback draws the pages. After a successful print it shows a message and records the printout
 * time in the core. A PDF target is created with mode 0600 before painting and removed if a failed
 * paint leaves it empty. InstallAuthorisationWait resets the shared state and may swap the wait
 * for tests.
 */
#include "manager/emergencyprint.h"

#include "manager/mainform.h"
#include "manager/model/emergencycard.h"
#include "manager/model/emergencyplan.h"
#include "manager/printpreview.h"
#include "platform/wait.h"
#include "support/messagedisplay.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// authorisation holds the delay state between questions; wait defaults to platform::pumpWait.
struct TPrintState
{
    TPrintAuthorisation authorisation;
    std::function<void(int)> wait = [](int ms) { platform::pumpWait(ms); };
};

// One for the run: the delay after wrong answers grows for its whole life.
TPrintState& printState()
{
    // Made on first use and kept for the rest of the run, so every print shares one authorisation.
    static TPrintState state;
    return state;
}

// A PDF the dialog writes holds passwords: the file exists with mode 0600
// before Qt opens it (Qt truncates it and keeps the mode).
void protectPdfOutput(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return;
    const QByteArray path = QFile::encodeName(printer.outputFileName());
    // Without O_TRUNC an existing file keeps its content until Qt truncates it. The fchmod also
    // narrows a file that already existed, since open's mode only applies on creation. A failed
    // open is ignored and printing goes on.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

// Nothing printed: an empty file left by protectPdfOutput goes away.
void dropEmptyPdfOutput(const QPrinter& printer)
{
    // Only a zero-size file is removed, so a non-empty existing file stays.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
        QFileInfo(printer.outputFileName()).size() == 0)
        QFile::remove(printer.outputFileName());
}

bool printThroughPreview(TfCVUI5& form, const TEmergencyValues& values, const QString& title,
                         const QString& printedText,
                         const std::function<bool(QPrinter&, QString& error)>& paint)
{
    TPrintState& state = printState();
    // The form is busy only for the length of each wait, through the scoped TBusy.
    const auto wait = [&form, &state](int ms) {
        TfCVUI5::TBusy busy(form);
        state.wait(ms);
    };
    // A refused or cancelled password question ends here, before any preview.
    if (!state.authorisation.Authorise(values, MessageDisplay(), wait))
        return false;
    QString error;
    const bool printed = PrintPreview().PreviewAndPrint(&form, title, [&](QPrinter& printer) {
        protectPdfOutput(printer);
        // Cleared on each paint, so only the last paint's error is reported.
        error.clear();
        const bool ok = paint(printer, error);
        if (!ok)
            dropEmptyPdfOutput(printer);
        return ok;
    });
    if (!printed) {
        // A cancelled preview leaves error empty and shows nothing; only a paint failure shows its
        // text.
        if (!error.isEmpty())
            MessageDisplay().ShowMessageBox(error);
        return false;
    }
    MessageDisplay().ShowMessageBox(printedText);
    RecordEmergencyPrintout(form.Core(), QDateTime::currentDateTime());
    return true;
}

} // namespace

void InstallAuthorisationWait(std::function<void(int)> wait)
{
    // A fresh TPrintAuthorisation drops the delays built up by earlier wrong answers; an empty
    // function keeps the default wait.
    printState() = TPrintState{};
    if (wait)
        printState().wait = std::move(wait);
}

TTxtPrintResult PaintEmergencyPlan(const TEmergencyValues& values, int copies, QPagedPaintDevice& device)
{
    TTxtPrinter printer;
    SetUpManagerTxtPrinter(printer);
    FillEmergencyPlan(printer.Document(), values);
    return printer.Print(EmergencyPlanTitle(), copies, device);
}

bool PrintEmergencyPlan(TfCVUI5& form)
{
    const TEmergencyValues values = ReadEmergencyValues(form.Core());
    return printThroughPreview(form, values, EmergencyPlanTitle(), EmergencyPlanPrintedText(),
                               [&values](QPrinter& printer, QString& error) {
                                   const TTxtPrintResult result =
                                       PaintEmergencyPlan(values, printer.copyCount(), printer);
                                   error = result.error;
                                   return result.printed;
                               });
}

bool PrintEmergencyCard(TfCVUI5& form)
{
    const TEmergencyValues values = ReadEmergencyValues(form.Core());
    return printThroughPreview(form, values, EmergencyCardTitle(), EmergencyCardPrintedText(),
                               [&values](QPrinter& printer, QString& error) {
                                   printer.setDocName(EmergencyCardTitle());
                                   // The card prints once, whatever copy count the dialog held.
                                   printer.setCopyCount(1);
                                   if (PaintEmergencyCard(values, QDate::currentDate(), printer))
                                       return true;
                                   error = u"Der Drucker konnte nicht geöffnet werden."_s;
                                   return false;
                               });
}

} // namespace cv::manager
