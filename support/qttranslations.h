#pragma once

namespace cv {

// Qt's own texts (command-line help, standard buttons, file and print
// dialogs) in German like the rest of the product. Call once the
// application object exists; without the translation files they stay
// English.
void InstallQtTranslations();

} // namespace cv
