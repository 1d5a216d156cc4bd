#pragma once

#include <QList>
#include <QObject>

namespace cvtest {

// Collects the codes of every product broadcast on the session bus (the
// documented signal: /de/kavrent/CorvaneBackup5, de.kavrent.CorvaneBackup5,
// KAVRENTCVV5BM), so black-box tests see what a program announced.
class BusRecorder : public QObject
{
    Q_OBJECT
public:
    BusRecorder();
    ~BusRecorder() override;

    // The sender waited until the bus had each signal; give our side time.
    QList<int> drain();
    QList<int> codes;

private Q_SLOTS:
    void onSignal(int code, int value);
};

} // namespace cvtest
