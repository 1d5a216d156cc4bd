/*
 * Prepares the time zone, a drive-letter scope, the Qt application and translations, then returns
 * cvrestore::run's exit code for the arguments after the program name.
 */
#include "apps/cvrestore/cvrestoretool.h"
#include "platform/clock.h"
#include "support/driveletterstore.h"
#include "support/qttranslations.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    cv::platform::PinLocalTimeZone();
    const cv::TDriveLetterMemoryScope driveLetters;
    QCoreApplication app(argc, argv);
    cv::InstallQtTranslations();
    return cvrestore::run(QCoreApplication::arguments().mid(1));
}
