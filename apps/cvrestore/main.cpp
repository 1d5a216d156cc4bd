#include "apps/cvrestore/cvrestoretool.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return cvrestore::run(QCoreApplication::arguments().mid(1));
}
