#pragma once

#include "executor/run/runstate.h"
#include "executor/target/targetrun_context.h"

#include <QList>
#include <QString>

namespace cv {

// The ZIP formats of a target run: 1 and 4 write one archive, 3 and 6 one
// "_content" archive per source folder with a content list beside them.
// Formats 4 and 6 encrypt every entry with AES-256.
class TZipArchiveWriter final : public TArchiveWriter
{
public:
    void Write(TTargetContext& context) override;
};

// Which files of the job's selection the ZIP writer gets: all of them in
// full mode and when an archive of a repeating name on a hard disk,
// removable or network medium is updated; otherwise only the newer ones.
QList<TListedFile> SelectForZip(const TTargetContext& context, const QList<TListedFile>& selectedFiles);

// "<base>\<source folder without drive>\_content.zip" (".zep" encrypted);
// a file in a drive root gives "<base>\_content.zip".
QString ZipTreeArchivePath(const QString& archiveBase, const QString& sourceFile, bool encrypted);

// "<base>\<archive name>.zip" (".zep" encrypted).
QString ZipArchivePath(const QString& archiveBase, const QString& archiveName, bool encrypted);

// Format 1 and 4 / format 3 and 6; TZipArchiveWriter picks one.
void WriteSingleZip(TTargetContext& context);
void WriteZipTree(TTargetContext& context);

} // namespace cv
