/*
 * Opens standard input, output and error as QFile devices and runs the cvreg command line on them;
 * exit code 3 if any of them cannot be opened.
 */
#include "apps/cvreg/cvregtool.h"
#include "support/qttranslations.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    cv::InstallQtTranslations();
    QFile in;
    QFile out;
    QFile err;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly) ||
        !err.open(stderr, QIODevice::WriteOnly))
        return 3;
    return cvreg::run(QCoreApplication::arguments().mid(1), in, out, err);
}
