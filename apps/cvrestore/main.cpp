#include "apps/cvrestore/cvrestoretool.h"
#include "platform/clock.h"
#include "support/qttranslations.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    cv::platform::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    cv::InstallQtTranslations();
    return cvrestore::run(QCoreApplication::arguments().mid(1));
}
