// Writes INI files from a separate process for the locking tests.
//   writer <file> <prefix> <count>  one key per UpdateFile, each in a fresh accessor
//   churn <file> <keys>             rewrites all keys with a new generation forever
#include "jobmodel/inifile.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 4)
        return 64;
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "writer") == 0 && argc == 5) {
        const QString prefix = QString::fromLocal8Bit(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            cv::TIniFile ini(file);
            ini.WriteInteger(QStringLiteral("Keys"), prefix + QString::number(i), i);
            if (const cv::IniStatus st = ini.UpdateFile(); !st) {
                std::fprintf(stderr, "%s\n", qPrintable(st.message));
                return 2;
            }
        }
        return 0;
    }
    if (std::strcmp(argv[1], "churn") == 0 && argc == 4) {
        const int keys = std::atoi(argv[3]);
        for (int gen = 1;; ++gen) {
            cv::TIniFile ini(file);
            for (int k = 0; k < keys; ++k)
                ini.WriteInteger(QStringLiteral("Keys"), QStringLiteral("Key") + QString::number(k), gen);
            if (!ini.UpdateFile())
                return 2;
            if (gen == 1) {
                std::puts("ready");
                std::fflush(stdout);
            }
        }
    }
    return 64;
}
