#pragma once

#include <QString>

namespace cv {

// Opens a restored file with its program ("temporary and open").
class TFileOpener
{
public:
    virtual ~TFileOpener();
    virtual bool Open(const QString& native) = 0;
};
// xdg-open, started detached.
class TXdgOpener final : public TFileOpener
{
public:
    bool Open(const QString& native) override;
};

// False for what must never be handed to a file opener: desktop launchers
// and files with an execute bit.
bool SafeToOpen(const QString& native);

} // namespace cv
