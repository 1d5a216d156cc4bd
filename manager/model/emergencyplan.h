#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace cv {
class TFoundation;
class TMessageDisplay;
} // namespace cv

namespace cv::manager {

class TTxtDocument;

inline constexpr QLatin1StringView EmergencySection{"EmergencyCard"};

// The stored secrets every printout carries (EmergencyCard EC2 ... EC6).
struct TEmergencyValues
{
    QString password;    // EC2
    QString ftpServer;   // EC3
    QString ftpUser;     // EC4
    QString ftpPassword; // EC5
    QString ftpPath;     // EC6
};

TEmergencyValues ReadEmergencyValues(TFoundation& core);

// "FTP-Server   : ..." and the three others, labels padded to one width.
QStringList EmergencyAccessLines(const TEmergencyValues& values);

QString EmergencyPlanTitle();
QString EmergencyPlanPrintedText();

// The whole plan as one block of `document`.
void FillEmergencyPlan(TTxtDocument& document, const TEmergencyValues& values);

// A printed plan (EC0 set) is outdated when a stored archive password was
// replaced by another.
bool EmergencyReprintDue(TFoundation& core, const QString& passwordBefore, const QString& passwordAfter);
QString EmergencyReprintQuestion();

// EC0 := the hex time stamp of `now` after a printout.
void RecordEmergencyPrintout(TFoundation& core, const QDateTime& now);

// The password question before a printout. Every wrong answer waits the
// current delay (1 s at first, 5 s longer after each wrong answer for the
// life of the object) through `wait` before its message.
class TPrintAuthorisation
{
public:
    static constexpr int FirstDelayMs = 1000;
    static constexpr int DelayStepMs = 5000;

    // True when nothing is stored to ask for, or the right password was given.
    bool Authorise(const TEmergencyValues& values, TMessageDisplay& messages,
                   const std::function<void(int milliseconds)>& wait);

private:
    int m_delayMs = FirstDelayMs;
};

} // namespace cv::manager
