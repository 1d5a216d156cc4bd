#pragma once

#include "bench/manager/quietservices.h"
#include "manager/application.h"
#include "manager/mainform.h"
#include "manager/pageregistry.h"
#include "support/foundation.h"

#include <QCoreApplication>
#include <memory>

// The management program of a restore benchmark: every page built, no
// welcome (it would lead to the options page), 1024x768, shown and on the
// main menu. Uses the settings store the environment names.
inline std::unique_ptr<cv::manager::TManagerProgram> StartBenchWindow(QuietServices& services)
{
    using namespace cv::manager;
    {
        cv::TFoundation core;
        ConfigureCore(core);
        core.Open();
        core.WriteString(QStringLiteral("Info"), QStringLiteral("FirstRunDone"), QStringLiteral("6A000000"));
    }
    auto program = std::make_unique<TManagerProgram>(services, QStringList(), TPageRegistry::Product());
    TfCVUI5& form = program->Form();
    form.resize(1024, 768);
    bool menu = false;
    QObject::connect(&form, &TfCVUI5::PageChanged,
                     [&menu](TPageId id) { menu = menu || id == TPageId::Menu; });
    form.show();
    while (!menu)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return program;
}
