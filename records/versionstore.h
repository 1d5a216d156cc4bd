#pragma once

#include <QLatin1StringView>
#include <QString>
#include <functional>
#include <memory>

namespace cv {

class TQuickDatabase;

// The file version store "Storage" in the archives folder (Log/Archives/):
// one place that names it and fixes its collation (exact case: Linux names
// that differ only by case are different files).

inline constexpr QLatin1StringView VersionStoreName{"Storage"};

// The store object for the archives folder (native path), not opened.
std::unique_ptr<TQuickDatabase> NewVersionStore(const QString& nativeArchivesFolder);

enum class TVersionStoreRead { Opened, Missing, Unreadable };

// Opens the store for reading: a reader never saves, and opening a store
// that has no key file yet would create its folder, so a missing store is
// only reported (Missing, nullptr). Unreadable (nullptr) when its files
// cannot be read.
std::unique_ptr<TQuickDatabase> OpenVersionStoreForReading(const QString& nativeArchivesFolder,
                                                           TVersionStoreRead* status = nullptr);

// Hands every line of the store (file path, version chain) to visit without
// loading the store (TQuickDatabase::VisitFiles): Opened when all were read,
// Missing as above, Unreadable when the files cannot be read, possibly after
// some lines were visited.
TVersionStoreRead VisitVersionStore(const QString& nativeArchivesFolder,
                                    const std::function<void(const QString& path, const QString& chain)>& visit);

} // namespace cv
