#pragma once
// What the benchmarks of the program's windows share: their options (--devices N, --rounds R),
// an offscreen Qt application with its settings in a folder of its own, English texts and the
// program folder, message boxes answered (their texts go to stderr), the discovery library
// pointed at simulated devices on loopback, and the median of a run's figures.
#include <QApplication>
#include <QLocale>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <compat/message_box.h>

#include "public.h"
#include "support/temp_dir.h"

struct TWindowBenchOptions {
    size_t devices = 0;
    int rounds = 0;
};

// The options given, the defaults for those that are not.
inline TWindowBenchOptions ReadWindowBenchOptions(int argc, char** argv,
                                                  TWindowBenchOptions options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--devices") {
            options.devices = std::stoul(argv[i + 1]);
        } else if (name == "--rounds") {
            options.rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return options;
}

class CWindowBenchApp {
public:
    // programDir: the program folder (its libraries and language files), ending in '/'.
    CWindowBenchApp(char** argv, const char* programDir) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        m_app = std::make_unique<QApplication>(m_argc, argv);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppDirA(programDir);
        compat::SetMessageBoxAnswerer([](const compat::MessageBoxCall& call) {
            std::fprintf(stderr, "message: %s\n", call.text.toUtf8().constData());
            return compat::IDOK;
        });
    }
    ~CWindowBenchApp() { compat::SetMessageBoxAnswerer({}); }
    CWindowBenchApp(const CWindowBenchApp&) = delete;
    CWindowBenchApp& operator=(const CWindowBenchApp&) = delete;

private:
    testsupport::TempDir m_config;
    int m_argc = 1;
    std::unique_ptr<QApplication> m_app;
};

// Points the discovery library, when it next starts, at simulated devices answering on this
// port of the loopback broadcast address.
inline void PointDiscoveryAtLoopback(uint16_t port) {
    setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
    setenv("OSTRAWICK_PORT", std::to_string(port).c_str(), 1);
    setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
}

inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
