#pragma once

#include "archive/safecopy.h"
#include "executor/target/targetrun_context.h"

namespace cv {

// Format 2 ("Dateiordner") and 5 ("Dateiordner (verschlüsselt)"): one copy
// per file below the archive folder, keeping the source path without its
// drive; format 5 encrypts each copy into "<name>.pca".
class TCopyTreeWriter final : public TArchiveWriter
{
public:
    void Write(TTargetContext& context) override;
};

// Creates the folder of a target file (Windows form); false after the
// protocol lines when it cannot.
bool EnsureTargetFolder(TTargetContext& context, const QString& sourceFile, const QString& targetFile);
// One copy each; false after the protocol lines.
// `outcome`, when given, receives the copy's outcome (the source's facts).
bool CopyPlain(TTargetContext& context, const QString& source, const QString& target,
               TCopyOutcome* outcome = nullptr);
bool CopyEncrypted(TTargetContext& context, const QString& source, const QString& target,
                   TCopyOutcome* outcome = nullptr);

// Forgets the folder created last; every target run starts with it empty.
void ResetTargetFolderCache();

} // namespace cv
