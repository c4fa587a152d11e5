#pragma once
// The counters of one upgrade batch: the device types being upgraded, how many devices of the
// current type succeeded and failed, and the rounds of a big batch. The upgrade page owns one
// (it collects the types and starts devices); the state machine counts every device that ends
// in it, once, whether or not the device's row is listed, and says when the next device type or
// the next round is due.
//
// Only the page and its state objects change these counters; nothing else in the program does,
// so result texts shown by other windows never count against a batch. When the page moves on to
// the next type it resets nFailCount, nResumeRow and nRoundLeft (to nRoundMax) itself.
#include <cstdint>
#include <map>
#include <string>

// One device type of a batch.
struct tagDevTypeInfo {
    int nTotal = 0;          // checked devices of the type
    int nSuccess = 0;        // devices of the type that ended in success
    std::string strPkgPath;  // full path of the type's package
};

// A batch is big when the current type's package is larger than this or the type has more than
// kBigBatchDevices devices; a big batch starts at most nRoundMax devices at once.
constexpr uint64_t kBigPackageBytes = 104857600;  // 100 MiB
constexpr int kBigBatchDevices = 10;

struct TUpgradeBatch {
    std::map<std::string, tagDevTypeInfo> mapDevTypeInfo;  // by device type text
    std::string strCurDevType;                             // the type being upgraded now
    int nFailCount = 0;     // devices of the current type that failed or timed out
    int nRoundMax = 5;      // devices per round of a big batch
    int nRoundLeft = 5;     // free device slots of the current round
    uint64_t nPkgSize = 0;  // size of the current type's package in bytes
    // List row to 1 once its device was started in the current type's rounds, 0 before
    // (every checked row of the type is entered with 0 when the type's first round starts).
    std::map<int, int> mapRoundRows;
    int nResumeRow = 0;  // row the next round continues from; 0 = first round
    int bCancelled = 0;  // the devices not yet started were cancelled

    // The current type's counters, created empty when missing.
    tagDevTypeInfo& CurTypeInfo() { return mapDevTypeInfo[strCurDevType]; }

    // Whether the current type runs in rounds.
    bool IsBig();

    // The type's last row (the highest row of mapRoundRows) has been started: no round is
    // left to start.
    bool LastRowStarted() const;

    // Sets both round counters to n and logs the round size.
    void SetRoundMax(int n);

    // What a counted device asks of the page.
    enum class ENext {
        None,      // nothing: devices of the type are still running, or the batch was cancelled
        NextType,  // every device of the type has ended: start the next type
        NextRound  // every slot of the round is free again: start the next round
    };

    // A device of the current type ended in success: counts it, frees its round slot (unless
    // the type's last device has already been started, which ends the rounds) and says what is
    // due.
    ENext CountSuccess();

    // A device of the current type failed or timed out: counts it, frees its round slot and says
    // what is due, so the last device of a type or a round failing moves the batch on. The
    // rounds end once the type's last row has been started.
    ENext CountFailure();
};
