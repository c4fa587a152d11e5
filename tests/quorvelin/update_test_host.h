#pragma once
// Tests never reach a real update host: the main window's start-up update check is switched
// off, and any check points at a loopback port nobody listens on, unless a test sets its own.
#include "quorvelinapp.h"
#include "update_description.h"

inline void KeepUpdateCheckOnLoopback() {
    theApp.WriteInt(kDisAutoUpdateEntry, 1);
    theApp.WriteString(kUpdateHostEntry, QStringLiteral("127.0.0.1:9"));
}
