/*
 * Installs Qt's German base translation into the running application, and does nothing without an
 * application object.
 */
#include "support/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace cv {

void InstallQtTranslations()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // Parented to the application, which owns it; deleted when loading fails.
    auto* translator = new QTranslator(app);
    if (translator->load(u"qtbase_de"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace cv
