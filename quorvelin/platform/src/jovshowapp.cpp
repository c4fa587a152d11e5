// Show commands of the applications and instances: message counters, instance states with
// their histories, and the dump hooks.
#include <algorithm>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovshow.h"
#include "src/jovapphold.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"

namespace {

// The listings pause now and then so that a long one does not flood the telnet line.
constexpr uint32_t kAppsPerPause = 33;
// Counts only the lines of busy instances, not the history output that follows each instance.
constexpr uint32_t kInstLinesPerPause = 257;
constexpr uint32_t kPauseMs = 256;

// Counters of one application.
struct TAppCounters {
    uint32_t dwMaxWaiting;
    uint32_t dwIncome;
    uint32_t dwProcessed;
    uint32_t dwWaitingTop;
    uint32_t dwDropped;
    uint32_t dwBak;
};

// Takes the counters one by one with relaxed loads, so they need not fit together. If income is
// read as 10 and a message then arrives and is handled, processed can read 11.
TAppCounters ReadCounters(CApp& app) {
    auto read = [](uint32_t& counter) {
        return JovAppCounter(counter).load(std::memory_order_relaxed);
    };
    // The order must match the fields of TAppCounters, since the values are assigned by position.
    // maxWaiting is the one plain read.
    return {app.maxWaiting,          read(app.msgIncome),  read(app.msgProcessed),
            read(app.msgWaitingTop), read(app.msgDropped), read(app.m_dwBakMsgNum)};
}

// Gives an empty string for a nameless application, so that a %s never receives null.
const char* NameOf(const CApp& app) {
    return app.NameGet() != nullptr ? app.NameGet() : "";
}

void PrintAppCounters(uint32_t appId, CApp& app) {
    if (app.NameGet() != nullptr) {
        JovPrintf(1, 0, "app %d : \"%s\"", static_cast<int>(appId), app.NameGet());
    } else {
        JovPrintf(1, 0, "app %d :", static_cast<int>(appId));
    }
    const TAppCounters c = ReadCounters(app);
    JovPrintf(1, 0, "\n\tmaxWaiting = %d\n", static_cast<int>(c.dwMaxWaiting));
    JovPrintf(1, 0, "\tmsgInCome = %d\n", static_cast<int>(c.dwIncome));
    JovPrintf(1, 0, "\tmsgProcessed = %d\n", static_cast<int>(c.dwProcessed));
    JovPrintf(1, 0, "\tmsgWaitingTop = %d\n", static_cast<int>(c.dwWaitingTop));
    JovPrintf(1, 0, "\tmsgdropped = %d\n", static_cast<int>(c.dwDropped));
    JovPrintf(1, 0, "\tbakmsg = %d\n", static_cast<int>(c.dwBak));
    JovPrintf(1, 0, "\tscrnLogLevel = 0x%x\n", static_cast<unsigned>(app.ScrnLogLevel()));
    JovPrintf(1, 0, "\tscrnTraceFlag = 0x%x\n\n", static_cast<unsigned>(app.ScrnTrcFlag()));
}

// One line for a busy instance: with its alias when it has one.
void PrintBusyInstance(uint32_t appId, uint16_t insId, const CInstance& inst) {
    const uint8_t aliasLen = inst.GetAliasLen();
    if (aliasLen != 0) {
        char alias[JOV_MAX_ALIAS_LEN + 1];
        // The alias is copied by its length and terminated here, as %s needs a terminator. The
        // clamp keeps the copy and the final zero inside the array, whatever length the instance
        // reports.
        const size_t len = std::min<size_t>(aliasLen, JOV_MAX_ALIAS_LEN);
        std::memcpy(alias, inst.m_achAlias, len);
        alias[len] = '\0';
        JovPrintf(1, 0, "App is: %d, instance: %d, alias: %s, instance state: %d\n",
                  static_cast<int>(appId), static_cast<int>(insId), alias,
                  static_cast<int>(inst.CurState()));
    } else {
        JovPrintf(1, 0, "App is: %d, instance: %d, instance state: %d\n", static_cast<int>(appId),
                  static_cast<int>(insId), static_cast<int>(inst.CurState()));
    }
}

// The application view: its instances with their state histories, then its handler and
// instance histories.
void ShowApp(uint32_t appId) {
    CApp* app = JovCtx().FindApp(appId);
    if (app == nullptr) {
        JovPrintf(1, 0, "this application is not exist!\n");
        return;
    }
    const uint16_t count = app->InstanceCount();
    {
        // This hold covers the name line only and ends before the loop below, which may pause.
        CJovAppHold hold(appId);
        JovPrintf(1, 0, "application: %s\n", hold.App() != nullptr ? NameOf(*hold.App()) : "");
    }
    JovPrintf(1, 0, "Instance num in this application is : %d\n", static_cast<int>(count));
    uint32_t busyLines = 0;
    // Instance numbers start at 1. The counter is 32 bits wide because with a count of 65535 a
    // 16-bit one would wrap to 0 and the loop would not end.
    for (uint32_t i = 1; i <= count; ++i) {
        const auto insId = static_cast<uint16_t>(i);
        CInstance* inst = app->InstanceAt(insId);
        if (inst == nullptr) {
            continue;
        }
        if (inst->CurState() != 0) {
            PrintBusyInstance(appId, insId, *inst);
            if (++busyLines % kInstLinesPerPause == 0) {
                JovTaskDelay(kPauseMs);
            }
        }
        // Outside the state test, so idle instances show their history too, just without the busy
        // line.
        inst->InstStateInfoShow(insId);
    }
    app->CallBackInfoShow();
    // A fresh hold is taken for the instance history, and its application is tested again because
    // the first hold ended before the loop.
    CJovAppHold hold(appId);
    if (hold.App() != nullptr) {
        hold.App()->InstInfoShow();
    }
}

bool IsAppId(uint32_t appId) {
    return appId >= 1 && appId <= JOV_MAX_APP_NUM;
}

}  // namespace

extern "C" {

void JovAppShow(void) {
    CJovContext& ctx = JovCtx();
    JovPrintf(1, 0, "dwGloFailDispNode: %d ,dwGloFailPostNode: %d,dwGloFailPostApp: %d\n",
              static_cast<int>(ctx.dwGloFailDispNode.load()),
              static_cast<int>(ctx.dwGloFailPostNode.load()),
              static_cast<int>(ctx.dwGloFailPostApp.load()));
    uint32_t shown = 0;
    for (uint32_t appId = 1; appId <= JOV_MAX_APP_NUM; ++appId) {
        {
            // The inner block ends the hold before the delay below, so the pause is not spent
            // holding the application.
            CJovAppHold hold(appId);
            if (hold.App() == nullptr) {
                // Unused ids leave shown unchanged, so the pause comes after every 33 applications
                // printed, not every 33 ids tried.
                continue;
            }
            PrintAppCounters(appId, *hold.App());
        }
        if (++shown % kAppsPerPause == 0) {
            JovTaskDelay(kPauseMs);
        }
    }
}

void JovInstShow(uint32_t appId) {
    // An id outside 1 to JOV_MAX_APP_NUM is ignored silently, while a valid id with no application
    // gets the message printed by ShowApp.
    if (IsAppId(appId)) {
        ShowApp(appId);
    }
}

void JovInstShowAll(void) {
    JovPrintf(1, 0, "\n");
    JovPrintf(1, 0, "print instance info:\n");
    JovPrintf(1, 0, "--------------------------\n");
    for (uint32_t appId = 1; appId <= JOV_MAX_APP_NUM; ++appId) {
        // Skipped here because ShowApp would otherwise print its "not exist" message for each
        // unused id.
        if (JovCtx().FindApp(appId) == nullptr) {
            continue;
        }
        JovPrintf(1, 0, "the app id is :  %d\n", static_cast<int>(appId));
        ShowApp(appId);
        JovPrintf(1, 0, "\n\n");
    }
    JovPrintf(1, 0, "\n");
}

void JovInstDump(uint32_t appId, uint32_t insId, uint32_t param) {
    if (!IsAppId(appId)) {
        return;
    }
    CApp* app = JovCtx().FindApp(appId);
    if (app == nullptr) {
        JovPrintf(1, 0, "this application is not exist!\n");
        return;
    }
    const uint16_t count = app->InstanceCount();
    switch (insId) {
        case 0:
        case CInstance::ALL:
            for (uint32_t i = 1; i <= count; ++i) {
                CInstance* inst = app->InstanceAt(static_cast<uint16_t>(i));
                // Id 0 dumps every instance found, whereas CInstance::ALL leaves out those in
                // state 0.
                if (inst != nullptr && (insId == 0 || inst->CurState() != 0)) {
                    inst->InstanceDump(param);
                }
            }
            return;
        case CInstance::DAEMON:
            // The daemon has its own dump hook, so it is handled apart from the numbered
            // instances.
            if (CInstance* daemon = app->InstanceAt(CInstance::DAEMON)) {
                daemon->DaemonInstanceDump(param);
            }
            return;
        default:
            // An id wider than 16 bits names no instance (it must not wrap onto one).
            if (insId <= 0xFFFF) {
                // Without the check above, 65537 would be cut to 1 and dump the wrong instance. An
                // id with no instance gives null and prints nothing.
                if (CInstance* inst = app->InstanceAt(static_cast<uint16_t>(insId))) {
                    inst->InstanceDump(param);
                }
            }
            return;
    }
}

}  // extern "C"
