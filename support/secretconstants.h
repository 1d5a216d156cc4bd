#pragma once

#include <QString>

namespace cv {

// The program's fixed secrets. Only their enciphered digit form is in the
// program; they are decoded with TCrypts::DecodeConstant when needed.

// Key of the scrambled values in the settings store (7 characters).
QString SettingsCipherKey();
// Text whose enciphered form heads every encrypted file (5 characters).
QString EncryptedFileHeaderText();

} // namespace cv
