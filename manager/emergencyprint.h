#pragma once

#include "manager/txtprinter.h"

#include <QDate>
#include <functional>

class QPagedPaintDevice;

namespace cv::manager {

class TfCVUI5;
struct TEmergencyValues;

// The emergency plan and the data card: the password question, the
// preview with the print dialog, the message and EC0. True when printed.
bool PrintEmergencyPlan(TfCVUI5& form);
bool PrintEmergencyCard(TfCVUI5& form);

// How the password question waits after a wrong answer (tests record the
// waits instead); also starts the delays afresh.
void InstallAuthorisationWait(std::function<void(int milliseconds)> wait);

// The printouts on any paged device.
TTxtPrintResult PaintEmergencyPlan(const TEmergencyValues& values, int copies, QPagedPaintDevice& device);
bool PaintEmergencyCard(const TEmergencyValues& values, const QDate& today, QPagedPaintDevice& device);

} // namespace cv::manager
