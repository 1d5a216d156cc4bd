#include "support/secretconstants.h"

#include "support/crypts.h"

namespace cv {

// Only the digit form belongs in the program; see docs/support.md before
// changing one (stored settings and encrypted files depend on them).

QString SettingsCipherKey()
{
    return TCrypts::DecodeConstant(QStringLiteral("840180730780860D40E80"), 22, false);
}

QString EncryptedFileHeaderText()
{
    return TCrypts::DecodeConstant(QStringLiteral("85086608530824083408"), 32768, false);
}

} // namespace cv
