#pragma once

namespace cv::disc {

// libisofs keeps process-wide state. The burn engine and the image reader
// share one counted set-up: the first user initialises the library, the
// last one tears it down, so neither pulls it away from the other.
bool AcquireIsoLibrary();
void ReleaseIsoLibrary();

// Holds the library for the lifetime of an object.
class IsoLibraryUse
{
public:
    IsoLibraryUse() : m_ok(AcquireIsoLibrary()) {}
    ~IsoLibraryUse()
    {
        if (m_ok)
            ReleaseIsoLibrary();
    }
    IsoLibraryUse(const IsoLibraryUse&) = delete;
    IsoLibraryUse& operator=(const IsoLibraryUse&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

} // namespace cv::disc
