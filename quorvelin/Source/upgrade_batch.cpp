// Counting the devices of an upgrade batch.
#include "upgrade_batch.h"

#include "public.h"

bool TUpgradeBatch::IsBig() {
    return nPkgSize > kBigPackageBytes || CurTypeInfo().nTotal > kBigBatchDevices;
}

bool TUpgradeBatch::LastRowStarted() const {
    return !mapRoundRows.empty() && mapRoundRows.rbegin()->second == 1;
}

void TUpgradeBatch::SetRoundMax(int n) {
    nRoundMax = n;
    nRoundLeft = n;
    MainLogInfo("升级轮训最大台数:%d", n);
}

TUpgradeBatch::ENext TUpgradeBatch::CountSuccess() {
    tagDevTypeInfo& info = CurTypeInfo();
    ++info.nSuccess;
    if (bCancelled != 0) {
        return ENext::None;
    }
    const int ended = info.nSuccess + nFailCount;
    if (ended == info.nTotal) {
        MainLogInfo("设备%s批量升级完成,成功:%d,失败%d", strCurDevType.c_str(), info.nSuccess,
                    nFailCount);
        return ENext::NextType;
    }
    if (ended > info.nTotal || !IsBig()) {
        return ENext::None;
    }
    if (LastRowStarted()) {
        // The type's last device has been started: no further round.
        nResumeRow = 0;
        MainLogInfo("大文件设备%s批量升级完成", strCurDevType.c_str());
        return ENext::None;
    }
    if (nRoundLeft < nRoundMax) {
        ++nRoundLeft;
    }
    if (nRoundLeft == nRoundMax && static_cast<int>(mapRoundRows.size()) >= nRoundMax) {
        MainLogInfo("大文件设备%s数量大于%d台则再次调用升级命令:%d", strCurDevType.c_str(),
                    nRoundMax, static_cast<int>(mapRoundRows.size()));
        return ENext::NextRound;
    }
    return ENext::None;
}

TUpgradeBatch::ENext TUpgradeBatch::CountFailure() {
    tagDevTypeInfo& info = CurTypeInfo();
    ++nFailCount;
    const bool big = IsBig();
    // A slot is freed at most once per device; a round never has more free slots than its size,
    // or "every slot free again" would never be seen.
    if (big && nRoundLeft < nRoundMax) {
        ++nRoundLeft;
    }
    if (bCancelled != 0) {
        return ENext::None;
    }
    if (info.nSuccess + nFailCount == info.nTotal) {
        MainLogInfo("设备%s批量升级完成,成功:%d,失败%d", strCurDevType.c_str(), info.nSuccess,
                    nFailCount);
        return ENext::NextType;
    }
    if (big && !LastRowStarted() && nRoundLeft == nRoundMax &&
        static_cast<int>(mapRoundRows.size()) >= nRoundMax &&
        info.nSuccess + nFailCount < info.nTotal) {
        MainLogInfo("大文件设备%s数量大于%d台则再次调用升级命令:%d", strCurDevType.c_str(),
                    nRoundMax, static_cast<int>(mapRoundRows.size()));
        return ENext::NextRound;
    }
    return ENext::None;
}
