/*
 * Overrides each shown desktop service with an empty body: sounds and beeps are dropped, folder
 * and file pickers return empty results, and every document, item, property, edit and trash
 * request reports false. Benchmarks then start no dialog and no desktop program.
 */
#pragma once

#include "manager/services.h"

// Desktop services of the management program's benchmarks: no sounds, no desktop.
class QuietServices final : public cv::manager::TManagerServices
{
public:
    void PlaySound(const QString&) override {}
    void Beep() override {}
    QString PickFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QStringList PickFiles(QWidget*, const QString&, const QString&) override { return {}; }
    bool OpenDocument(const QString&) override { return false; }
    bool ShowItem(const QString&) override { return false; }
    bool ShowProperties(const QString&) override { return false; }
    bool EditText(const QString&) override { return false; }
    bool MoveToTrash(const QString&) override { return false; }
    QString PickSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};
